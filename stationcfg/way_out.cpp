// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationcfg/way_out.h"

#include <string>

#include "pc/bios.h"
#include "pc/cp866.h"
#include "winkit/winkit.h"

namespace stationcfg {

namespace {

constexpr int attempt_row = 2;

// The pieces around the two numbers.
constexpr auto attempt_head = pc::cp866("Попытка ");
constexpr auto attempt_middle = pc::cp866(" из ");
constexpr auto attempt_tail = pc::cp866(", Esc - прервать");

}  // namespace

bool escape_pressed() {
  uint16_t key;
  while (pc::bios_key_ready(&key)) {
    pc::bios_read_key();
    if (winkit::is_key(key, winkit::keys::esc)) return true;
  }
  return false;
}

void show_attempt(int window, int attempt, uint8_t attr) {
  std::string text(attempt_head.view());
  text += std::to_string(attempt);
  text += attempt_middle.view();
  text += std::to_string(send_attempts_max);
  text += attempt_tail.view();
  winkit::activate_window(window);
  winkit::print_centred(attempt_row, attr, text);
}

}  // namespace stationcfg
