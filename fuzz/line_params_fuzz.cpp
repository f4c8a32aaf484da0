// SPDX-License-Identifier: GPL-2.0-or-later
// The line parameter text (term's command line and Alt-P) against any text. An accepted text
// gives a speed the 16-bit divisor latch can hold and a line control value with only format
// bits; letters count in either case; whatever follows the stop-bits digit does not matter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "linekit/line.h"
#include "linekit/line_params.h"
#include "linekit/uart_regs.h"

namespace {

namespace regs = linekit::regs;
constexpr uint8_t format_bits = regs::lcr_data_8 | regs::lcr_stop_2 | regs::lcr_parity_on | regs::lcr_parity_even;

bool known_result(int r) {
  return r == linekit::line_ok || r == linekit::line_error_speed || r == linekit::line_error_parity ||
         r == linekit::line_error_data_bits || r == linekit::line_error_stop_bits;
}

bool same(const linekit::line_settings& a, const linekit::line_settings& b) {
  return a.keep == b.keep && a.speed == b.speed && a.divisor == b.divisor && a.lcr == b.lcr;
}

std::string case_swapped(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  linekit::line_settings s;
  int r = linekit::parse_line_params(text, s);
  if (!known_result(r)) __builtin_trap();
  if (s.keep != (r == linekit::line_ok && text.empty())) __builtin_trap();

  linekit::line_settings swapped;
  if (linekit::parse_line_params(case_swapped(text), swapped) != r || !same(s, swapped)) __builtin_trap();

  if (r != linekit::line_ok || s.keep) return 0;
  if (s.speed < 2 || s.speed > linekit::uart_clock_divisor_base) __builtin_trap();
  if (s.divisor == 0 || s.divisor != linekit::uart_clock_divisor_base / s.speed) __builtin_trap();
  if ((s.lcr & ~format_bits) != 0 || (s.lcr & regs::lcr_data_7) == 0) __builtin_trap();

  // The speed is the leading decimal digits, and three format characters follow them.
  size_t digits = text.find_first_not_of("0123456789");
  if (digits == std::string_view::npos || digits + 3 > text.size()) __builtin_trap();
  uint64_t speed = 0;
  for (size_t i = 0; i < digits; ++i) speed = speed * 10 + uint64_t(text[i] - '0');  // <= 115200 here
  if (speed != s.speed) __builtin_trap();
  linekit::line_settings head;
  if (linekit::parse_line_params(text.substr(0, digits + 3), head) != r || !same(s, head)) __builtin_trap();
  return 0;
}
