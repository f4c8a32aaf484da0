// SPDX-License-Identifier: GPL-2.0-or-later
// The station's line model (what a receiver makes of a character sent at another speed or
// format) against any character and any two formats. The same format on both sides gives the
// character back, cut to the data bits, without errors; otherwise a character, when one is
// seen, fits the receiver's data bits and carries only the errors a receiver can find (parity
// only when it checks parity); an unprogrammed speed on either side is the other side's.
//
// Input: eleven bytes: the character, then each side's speed (three bytes, 0 to 921600),
// data bits and parity with stop bits.
#include <cstddef>
#include <cstdint>

#include "stationsim/line_model.h"

namespace {

constexpr uint32_t baud_max = 921600;
constexpr char parities[] = {'N', 'O', 'E', 'M', 'S', 'N', 'E', 'O'};

pc::line_format format_of(const uint8_t* b) {
  pc::line_format f;
  f.baud = (uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]) % (baud_max + 1);
  f.data_bits = 5 + b[3] % 4;
  f.parity = parities[b[4] & 7];
  f.stop_bits = 1 + ((b[4] >> 3) & 1);
  return f;
}

bool same(const std::optional<pc::rx_char>& a, const std::optional<pc::rx_char>& b) {
  return a.has_value() == b.has_value() && (!a || (a->value == b->value && a->errors == b->errors));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  const uint8_t ch = data[0];
  const pc::line_format sent = format_of(data + 1), seen = format_of(data + 6);
  const std::optional<pc::rx_char> got = stationsim::resample(ch, sent, seen);

  const uint8_t mask = uint8_t((1u << seen.data_bits) - 1);
  const std::optional<pc::rx_char> itself = stationsim::resample(ch, seen, seen);
  if (!itself || itself->value != (ch & mask) || itself->errors != 0) __builtin_trap();

  if (got) {
    if (got->value & ~mask) __builtin_trap();
    if (got->errors & ~uint8_t(pc::rx_parity_error | pc::rx_framing_error)) __builtin_trap();
    if ((got->errors & pc::rx_parity_error) && seen.parity == 'N') __builtin_trap();
  }
  if (sent.baud == 0 || seen.baud == 0) {
    pc::line_format a = sent, b = seen;
    a.baud = b.baud = sent.baud ? sent.baud : seen.baud ? seen.baud : 4800;
    if (!same(got, stationsim::resample(ch, a, b))) __builtin_trap();
  }
  return 0;
}
