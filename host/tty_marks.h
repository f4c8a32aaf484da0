// SPDX-License-Identifier: GPL-2.0-or-later
// Line errors in a tty's input, as the kernel marks them with PARMRK.
//
// \377 \377 is a received \377; \377 \0 X is the byte X received with a parity or framing error
// (the kernel does not say which); \377 \0 \0 is a break. The decoder keeps its state between
// reads, since a mark may be split across them.
#pragma once

#include <cstdint>

#include "pc/wire.h"

namespace host {

class tty_marks {
 public:
  // Feed one byte from the device; true when it completes a character.
  // parity_on decides what an unnamed error is: a parity error when the line checks parity,
  // otherwise a framing error.
  bool feed(uint8_t byte, bool parity_on, pc::rx_char& out);
  void reset() { state_ = state::plain; }

 private:
  enum class state { plain, mark, mark_zero };
  state state_ = state::plain;
};

}  // namespace host
