// SPDX-License-Identifier: GPL-2.0-or-later
#include "linekit/line_params.h"

#include "linekit/line.h"
#include "linekit/uart_regs.h"

namespace linekit {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

int parse_line_params(std::string_view text, line_settings& out) {
  out = line_settings{};
  if (text.empty()) {
    out.keep = true;
    return line_ok;
  }
  size_t i = 0;
  uint32_t speed = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    if (speed <= uart_clock_divisor_base) speed = speed * 10 + uint32_t(text[i] - '0');  // stops growing once too big
  }
  // Speed 1 would need a divisor of 115200, more than the 16-bit latch holds.
  if (!digits || speed < 2 || speed > uart_clock_divisor_base) return line_error_speed;
  auto at = [&](size_t k) { return k < text.size() ? upper(text[k]) : '\0'; };

  uint8_t lcr = 0;
  switch (at(i)) {
    case 'N': break;
    case 'O': lcr |= regs::lcr_parity_on; break;
    case 'E': lcr |= regs::lcr_parity_on | regs::lcr_parity_even; break;
    default: return line_error_parity;
  }
  switch (at(i + 1)) {
    case '7': lcr |= regs::lcr_data_7; break;
    case '8': lcr |= regs::lcr_data_8; break;
    default: return line_error_data_bits;
  }
  switch (at(i + 2)) {
    case '1': break;
    case '2': lcr |= regs::lcr_stop_2; break;
    default: return line_error_stop_bits;
  }
  out.speed = speed;
  out.divisor = uint16_t(uart_clock_divisor_base / speed);
  out.lcr = lcr;
  return line_ok;
}

}  // namespace linekit
