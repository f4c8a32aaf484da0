// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tty_marks.h"

namespace host {

namespace {
constexpr uint8_t mark_byte = 0xFF;
}  // namespace

bool tty_marks::feed(uint8_t byte, bool parity_on, pc::rx_char& out) {
  switch (state_) {
    case state::plain:
      if (byte == mark_byte) {
        state_ = state::mark;
        return false;
      }
      out = {byte, 0};
      return true;
    case state::mark:
      if (byte == 0) {
        state_ = state::mark_zero;
        return false;
      }
      // \377 \377; the kernel sends nothing else after a single \377.
      state_ = state::plain;
      out = {byte, 0};
      return true;
    case state::mark_zero:
      state_ = state::plain;
      if (byte == 0) {
        // A break: the UART loads a zero with BI, and FE since the stop bit was missing.
        out = {0, uint8_t(pc::rx_break | pc::rx_framing_error)};
      } else {
        out = {byte, parity_on ? pc::rx_parity_error : pc::rx_framing_error};
      }
      return true;
  }
  return false;
}

}  // namespace host
