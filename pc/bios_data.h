// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS's state, kept in the machine: the data area at 0040h, the clock it started from,
// the keyboard buffer and the speaker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pc::detail {

struct bios_data {
  uint8_t bda[256] = {};
  int64_t calendar_start_s = 0;  // local calendar time at power-on
  // The keyboard buffer: 16 words, as on a PC, of which 15 hold keys.
  std::array<uint16_t, 16> keys{};
  int key_head = 0, key_count = 0;
  std::vector<std::function<void()>> keyboard_hooks;
  int beeps = 0;
};

}  // namespace pc::detail
