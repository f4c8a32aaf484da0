// SPDX-License-Identifier: GPL-2.0-or-later
// Output into the active window: text, titles, the window cursor and rules.
#include <algorithm>

#include "pc/bios.h"
#include "pc/cp866.h"
#include "winkit/error.h"
#include "winkit/internal.h"
#include "winkit/window.h"

namespace winkit {

using detail::kit;
using detail::window;

namespace {

constexpr uint8_t bel = 7, bs = 8, lf = 10, cr = 13;

// A rule's line character, then its left and right junctions with a single frame, then with a
// double frame.
constexpr auto single_rule = pc::cp866("─├┤╟╢");
constexpr auto double_rule = pc::cp866("═╞╡╠╣");

void place_cursor(window& w) {
  if (w.handle == kit().active)
    pc::bios_set_cursor(w.box.top + w.frame() + w.cur_row, w.box.left + w.frame() + w.cur_col);
}

void scroll_up(window& w) {
  int f = w.frame();
  for (int r = 0; r + 1 < w.rows(); ++r)
    for (int c = 0; c < w.cols(); ++c) w.at(f + r, f + c) = w.at(f + r + 1, f + c);
  for (int c = 0; c < w.cols(); ++c) w.at(f + w.rows() - 1, f + c) = {' ', w.attr};
  detail::refresh(w.box.top + f, w.box.left + f, w.box.top + f + w.rows() - 1, w.box.left + f + w.cols() - 1);
}

void next_row(window& w) {
  w.cur_col = 0;
  if (w.cur_row + 1 < w.rows())
    ++w.cur_row;
  else
    scroll_up(w);
}

}  // namespace

int set_title(std::string_view text, uint8_t attr) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  int usable = w->width() - 2;
  int len = int(text.size());
  if (w->style == border::none || len > usable) return detail::fail(error_bad_argument);
  int start = 1 + (usable / 2 - len / 2);
  for (int i = 0; i < len; ++i) detail::put_cell(*w, 0, start + i, {uint8_t(text[size_t(i)]), attr});
  return 0;
}

int print_at(int row, int col, uint8_t attr, std::string_view text) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  if (row < 0 || row >= w->rows() || col < 0 || col >= w->cols()) return detail::fail(error_bad_argument);
  int f = w->frame();
  int n = std::min(int(text.size()), w->cols() - col);
  for (int i = 0; i < n; ++i) detail::put_cell(*w, f + row, f + col + i, {uint8_t(text[size_t(i)]), attr});
  return 0;
}

int print_centred(int row, uint8_t attr, std::string_view text) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  int len = int(text.size());
  if (len > w->cols()) return detail::fail(error_bad_argument);
  return print_at(row, w->cols() / 2 - len / 2, attr, text);
}

int set_window_cursor(int row, int col) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  if (row < 0 || row >= w->rows() || col < 0 || col >= w->cols()) return detail::fail(error_bad_argument);
  w->cur_row = row;
  w->cur_col = col;
  place_cursor(*w);
  return 0;
}

int write_char(uint8_t ch) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  if (w->rows() == 0 || w->cols() == 0) return detail::fail(error_bad_argument);
  switch (ch) {
    case bel: pc::speaker_beep(); return 0;
    case cr: w->cur_col = 0; break;
    case lf: next_row(*w); break;
    case bs: w->cur_col = std::max(w->cur_col - 1, 0); break;
    default: {
      int f = w->frame();
      detail::put_cell(*w, f + w->cur_row, f + w->cur_col, {ch, w->attr});
      if (++w->cur_col >= w->cols()) next_row(*w);
    }
  }
  place_cursor(*w);
  return 0;
}

int write_text(std::string_view text) {
  for (char ch : text)
    if (write_char(uint8_t(ch)) != 0) return -1;
  return 0;
}

int draw_rule(int row, int col, int length, border style, uint8_t attr) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  if (style == border::none || length < 1 || row < 0 || row >= w->rows() || col < 0 || col >= w->cols())
    return detail::fail(error_bad_argument);
  const auto& set = style == border::double_line ? double_rule : single_rule;
  int frame_double = w->style == border::double_line ? 2 : 0;
  uint8_t line = uint8_t(set[0]);
  int f = w->frame();
  int end = std::min(col + length, w->cols());
  for (int c = col; c < end; ++c) detail::put_cell(*w, f + row, f + c, {line, attr});
  if (f) {
    if (col == 0) detail::put_cell(*w, f + row, 0, {uint8_t(set[size_t(1 + frame_double)]), attr});
    if (col + length >= w->cols())
      detail::put_cell(*w, f + row, w->width() - 1, {uint8_t(set[size_t(2 + frame_double)]), attr});
  }
  return 0;
}

}  // namespace winkit
