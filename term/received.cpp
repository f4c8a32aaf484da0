// SPDX-License-Identifier: GPL-2.0-or-later
// What happens to every character received: CR as LF, the '~' rule, the console and the log.
#include "linekit/console.h"
#include "term/state.h"

namespace term {

namespace {

constexpr uint8_t ch_cr = 0x0D, ch_lf = 0x0A;
constexpr uint8_t tilde = '~';
constexpr int16_t tilde_discard_at = 10;  // in a run of '~' every tenth is dropped

}  // namespace

void show_and_log(uint8_t ch) {
  linekit::console_put(ch);
  log_put(ch);
}

uint16_t show_received(uint16_t value) {
  uint8_t ch = uint8_t(value & 0xFF);
  if (ch == ch_cr && linefeed_on == 1) ch = ch_lf;
  if (ch == tilde) {
    if (++tilde_run == tilde_discard_at) {
      tilde_run = 0;
      return value;
    }
  } else {
    tilde_run = 0;
  }
  show_and_log(ch);
  return value;
}

}  // namespace term
