// The BIOS's state, kept in the machine: the data area at 0040h, the clock it started from,
// the keyboard buffer and the speaker.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace pc::detail {

struct bios_data {
  uint8_t bda[256] = {};
  int64_t calendar_start_s = 0;  // local calendar time at power-on
  std::deque<uint16_t> key_buffer;
  std::function<void()> key_feeder;
  int beeps = 0;
};

}  // namespace pc::detail
