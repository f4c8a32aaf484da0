// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/line_model.h"

namespace stationsim {

namespace {

bool parity_bit(unsigned data, int bits, char parity) {
  int ones = 0;
  for (int i = 0; i < bits; ++i) ones += (data >> i) & 1;
  switch (parity) {
    case 'O': return (ones & 1) == 0;
    case 'E': return (ones & 1) == 1;
    case 'M': return true;
    default: return false;  // 'S'
  }
}

// The level of the sender's line during its bit number `bit` (0 is the start bit).
bool level(uint8_t ch, const pc::line_format& f, int64_t bit) {
  if (bit == 0) return false;
  if (bit <= f.data_bits) return (ch >> (bit - 1)) & 1;
  if (f.parity != 'N' && bit == f.data_bits + 1) return parity_bit(ch, f.data_bits, f.parity);
  return true;  // stop bits and the idle line after them
}

}  // namespace

std::optional<pc::rx_char> resample(uint8_t ch, const pc::line_format& sent, const pc::line_format& seen) {
  // An unprogrammed speed (0) is taken as the other side's: the format is all that differs.
  if (sent.baud == 0 || seen.baud == 0) {
    pc::line_format a = sent, b = seen;
    a.baud = b.baud = 1;
    return resample(ch, a, b);
  }
  if (sent == seen) return pc::rx_char{uint8_t(ch & ((1u << seen.data_bits) - 1)), 0};
  // The receiver's bit k is sampled at (k + 1/2) / seen.baud seconds; the sender's bit there is
  // floor((2k + 1) * sent.baud / (2 * seen.baud)).
  auto sample = [&](int k) {
    int64_t bit = (int64_t(2 * k + 1) * sent.baud) / (int64_t(2) * seen.baud);
    return level(ch, sent, bit);
  };
  if (sample(0)) return std::nullopt;
  unsigned data = 0;
  for (int i = 0; i < seen.data_bits; ++i) data |= unsigned(sample(1 + i)) << i;
  pc::rx_char out{uint8_t(data), 0};
  int next = 1 + seen.data_bits;
  if (seen.parity != 'N') {
    if (sample(next) != parity_bit(data, seen.data_bits, seen.parity)) out.errors |= pc::rx_parity_error;
    ++next;
  }
  if (!sample(next)) out.errors |= pc::rx_framing_error;
  return out;
}

}  // namespace stationsim
