// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter text: speed, parity, data bits, stop bits, and the errors in their order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linekit/line.h"
#include "linekit/line_params.h"

namespace {

using namespace linekit;

struct params_case {
  std::string text;
  int result;
  uint16_t divisor = 0;
  uint8_t lcr = 0;
};

TEST(line_params, table) {
  const std::vector<params_case> cases = {
      {"9600N81", 0, 12, 0x03},
      {"19200E71", 0, 6, 0x1A},
      {"4800n81", 0, 24, 0x03},
      {"2400o82", 0, 48, 0x0F},
      {"1200e72", 0, 96, 0x1E},
      {"115200N81", 0, 1, 0x03},
      {"2N81", 0, 57600, 0x03},
      {"9600N81 and more", 0, 12, 0x03},  // after the stop bits nothing is looked at
      {"9600N81X", 0, 12, 0x03},
      {"9600X81", line_error_parity},
      {"9600N91", line_error_data_bits},
      {"9600N83", line_error_stop_bits},
      {"0N81", line_error_speed},
      {"1N81", line_error_speed},
      {"115201N81", line_error_speed},
      {"99999999999999999999N81", line_error_speed},
      {"N81", line_error_speed},
      {"COM2", line_error_speed},
      {"-9600N81", line_error_speed},
      {"9600", line_error_parity},
      {"9600N", line_error_data_bits},
      {"9600N8", line_error_stop_bits},
      {"9600X91", line_error_parity},  // the first error found is the one reported
      {"9600 N81", line_error_parity},
  };
  for (const auto& k : cases) {
    line_settings s;
    EXPECT_EQ(parse_line_params(k.text, s), k.result) << k.text;
    if (k.result != 0) continue;
    EXPECT_FALSE(s.keep) << k.text;
    EXPECT_EQ(s.divisor, k.divisor) << k.text;
    EXPECT_EQ(s.lcr, k.lcr) << k.text;
  }
}

TEST(line_params, empty_text_keeps_the_present_format) {
  line_settings s;
  EXPECT_EQ(parse_line_params("", s), 0);
  EXPECT_TRUE(s.keep);
}

}  // namespace
