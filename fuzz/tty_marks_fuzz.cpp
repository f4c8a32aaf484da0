// SPDX-License-Identifier: GPL-2.0-or-later
// The tty wire's PARMRK decoder against any bytes, and against every character a kernel can
// mark. Raw input: never more characters out than bytes in, and a byte other than \377 outside
// a mark comes out as itself without errors. Encoded input: characters with their errors
// written as the kernel marks them (\377 \377, \377 \0 X, \377 \0 \0) come back as they were,
// however the reads are split and wherever a decoder was reset between characters.
//
// Input: one byte of set-up (bit 0: the line checks parity; bit 1: the bytes are characters to
// encode, two bytes each, value and kind), then the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/tty_marks.h"

namespace {

constexpr uint8_t mark = 0xFF;

void raw_stream(const uint8_t* data, size_t size, bool parity_on) {
  host::tty_marks marks;
  size_t out = 0;
  bool in_mark = false;
  for (size_t i = 0; i < size; ++i) {
    pc::rx_char c{};
    bool done = marks.feed(data[i], parity_on, c);
    if (done) ++out;
    if (!in_mark && data[i] != mark && (!done || c.value != data[i] || c.errors != 0)) __builtin_trap();
    if (done && c.errors != 0 && c.errors != (parity_on ? pc::rx_parity_error : pc::rx_framing_error) &&
        c.errors != (pc::rx_break | pc::rx_framing_error))
      __builtin_trap();
    in_mark = !done && (in_mark || data[i] == mark);
  }
  if (out > size) __builtin_trap();
}

void encoded_stream(const uint8_t* data, size_t size, bool parity_on) {
  host::tty_marks marks;
  const uint8_t error_bit = parity_on ? pc::rx_parity_error : pc::rx_framing_error;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t value = data[i], kind = data[i + 1] % 4;
    std::vector<uint8_t> bytes;
    pc::rx_char want{value, 0};
    switch (kind) {
      case 0:
      case 3:
        bytes = value == mark ? std::vector<uint8_t>{mark, mark} : std::vector<uint8_t>{value};
        break;
      case 1:  // a byte with an error; a NUL with an error reads as a break (the kernel's own ambiguity)
        bytes = {mark, 0, value};
        want = value == 0 ? pc::rx_char{0, uint8_t(pc::rx_break | pc::rx_framing_error)} : pc::rx_char{value, error_bit};
        break;
      case 2:
        bytes = {mark, 0, 0};
        want = {0, uint8_t(pc::rx_break | pc::rx_framing_error)};
        break;
    }
    for (size_t k = 0; k < bytes.size(); ++k) {
      pc::rx_char got{};
      bool done = marks.feed(bytes[k], parity_on, got);
      if (done != (k + 1 == bytes.size())) __builtin_trap();
      if (done && (got.value != want.value || got.errors != want.errors)) __builtin_trap();
    }
    if (kind == 3) marks.reset();  // between characters a reset changes nothing
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool parity_on = data[0] & 1;
  if (data[0] & 2)
    encoded_stream(data + 1, size - 1, parity_on);
  else
    raw_stream(data + 1, size - 1, parity_on);
  return 0;
}
