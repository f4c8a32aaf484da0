// SPDX-License-Identifier: GPL-2.0-or-later
// Every key from the main loop: a character is sent (and echoed), any other key is a command.
#include "linekit/line.h"
#include "term/key_table.h"
#include "term/state.h"

namespace term {

namespace {
constexpr uint8_t ch_cr = 0x0D, ch_lf = 0x0A;
}

void handle_key(uint16_t key) {
  uint8_t ch = uint8_t(key & 0xFF);
  if (ch == 0) {
    command_key(key);
    return;
  }
  linekit::line_put(*port, ch);  // a full transmit ring drops it
  // The Esc key itself is not echoed; Ctrl-[ (the same character) is, and starts a sequence.
  if (echo_on != 1 || key == key_esc) return;
  if (ch == ch_cr && linefeed_on == 1) ch = ch_lf;
  show_and_log(ch);
}

}  // namespace term
