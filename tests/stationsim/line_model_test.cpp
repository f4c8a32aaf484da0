// SPDX-License-Identifier: GPL-2.0-or-later
// A character sent at one speed or format and received at another.
#include <gtest/gtest.h>

#include <optional>

#include "stationsim/line_model.h"

namespace {

using pc::line_format;
using stationsim::resample;

const line_format f4800{4800, 8, 'N', 1};

TEST(station_line_model, same_format_gives_the_byte) {
  for (int b = 0; b < 256; ++b) {
    auto r = resample(uint8_t(b), f4800, f4800);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, b);
    EXPECT_EQ(r->errors, 0);
  }
}

TEST(station_line_model, other_speeds_and_formats) {
  struct c {
    uint8_t sent;
    line_format tx, rx;
    std::optional<pc::rx_char> seen;
  };
  const c cases[] = {
      // Twice as fast: the receiver sees every other bit (start, d0, d2, d4, d6, stop, idle...).
      {0x00, {9600, 8, 'N', 1}, f4800, pc::rx_char{0xF8, 0}},
      // Twice as fast and d0 set: the start bit is gone by mid-bit, no character at all.
      {0x55, {9600, 8, 'N', 1}, f4800, std::nullopt},
      // Half as fast: each bit seen twice, the stop bit sampled in d3.
      {0xFF, {2400, 8, 'N', 1}, f4800, pc::rx_char{0xFE, 0}},
      {0x00, {2400, 8, 'N', 1}, f4800, pc::rx_char{0x00, pc::rx_framing_error}},
      // Same speed, 7 data bits with even parity: the eighth bit is read as the parity bit.
      {'A', f4800, {4800, 7, 'E', 1}, pc::rx_char{'A', 0}},
      {'C', f4800, {4800, 7, 'E', 1}, pc::rx_char{'C', pc::rx_parity_error}},
      {0xC1, f4800, {4800, 7, 'E', 1}, pc::rx_char{0x41, pc::rx_parity_error}},
      // 7 bits sent, 8 expected: the stop bit becomes the eighth data bit.
      {0x41, {4800, 7, 'N', 1}, f4800, pc::rx_char{0xC1, 0}},
      // An unprogrammed speed counts as matching.
      {'Z', {0, 8, 'N', 1}, f4800, pc::rx_char{'Z', 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int(k.sent) << " at " << k.tx.baud << " seen at " << k.rx.baud);
    auto r = resample(k.sent, k.tx, k.rx);
    ASSERT_EQ(bool(r), bool(k.seen));
    if (!r) continue;
    EXPECT_EQ(r->value, k.seen->value);
    EXPECT_EQ(r->errors, k.seen->errors);
  }
}

}  // namespace
