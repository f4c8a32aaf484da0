// SPDX-License-Identifier: GPL-2.0-or-later
// Row 24: the shaded status line and its indicators, written straight to the screen.
#include <cstring>
#include <string_view>

#include "linekit/console.h"
#include "term/state.h"

namespace term {

namespace {

constexpr int status_width = 80;

// An indicator: its text in attr_on when on, shade of the same width in attr_base when off.
void show_flag(int col, std::string_view text, int on) {
  if (on)
    linekit::screen_print(status_row, col, attr_on, text);
  else
    linekit::screen_fill(status_row, col, shade, attr_base, int(text.size()), linekit::fill_horizontal);
}

}  // namespace

char* upper_in_place(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  return text;
}

void show_dtr_indicator(int on) {
  linekit::screen_print(status_row, status_dtr_col, on ? attr_on : uint8_t(attr_alert + attr_blink), "DTR");
}

void show_echo_indicator(int on) { show_flag(status_echo_col, "ECHO", on); }
void show_lf_indicator(int on) { show_flag(status_lf_col, "LF", on); }
void show_log_indicator(int on) { show_flag(status_log_col, "LOG", on); }

void show_params_indicator(const char* text) {
  char upper[status_params_cells + 1] = {};
  std::memcpy(upper, text, strnlen(text, status_params_cells));
  linekit::screen_fill(status_row, status_params_col, shade, attr_base, status_params_cells, linekit::fill_horizontal);
  linekit::screen_print(status_row, status_params_col, attr_on, upper_in_place(upper));
}

void draw_status_line() {
  linekit::screen_fill(status_row, 0, shade, attr_base, status_width, linekit::fill_horizontal);
  char name[sizeof port_name];
  std::memcpy(name, port_name, sizeof name);
  linekit::screen_print(status_row, status_port_col, attr_on, upper_in_place(name));
  linekit::screen_print(status_row, status_params_col, attr_on, upper_in_place(line_params));
  show_dtr_indicator(1);
}

}  // namespace term
