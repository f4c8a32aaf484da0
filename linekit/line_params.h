// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter text of a line: speed, parity, data bits and stop bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace linekit {

constexpr uint32_t uart_clock_divisor_base = 115200;  // the divisor latch counts from 115200 bit/s

struct line_settings {
  bool keep = false;      // empty text: the UART keeps its present speed and format
  uint32_t speed = 0;
  uint16_t divisor = 0;   // 115200 / speed
  uint8_t lcr = 0;        // line control register value for the format (divisor latch closed)
};

// 0 and the settings, or the first error found (line_error_speed, _parity, _data_bits,
// _stop_bits, checked in that order).
int parse_line_params(std::string_view text, line_settings& out);

}  // namespace linekit
