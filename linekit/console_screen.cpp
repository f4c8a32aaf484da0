// SPDX-License-Identifier: GPL-2.0-or-later
// The console's cells: window upkeep, cursor, scrolling, clearing, absolute output, save areas.
#include <algorithm>
#include <cstring>

#include "linekit/console.h"
#include "linekit/console_internal.h"
#include "pc/bios.h"
#include "pc/screen.h"

namespace linekit {

console_state console;

namespace detail {

console_private cons;

namespace {

constexpr int last_row = pc::screen_rows - 1;
constexpr int last_col = pc::screen_cols - 1;

pc::cell* row_cells(int row) { return pc::video_memory() + row * pc::screen_cols; }

// Moves rows of the window's columns by one: up (the top row leaves) or down.
void scroll_window(bool up) {
  const auto& w = console.window;
  size_t bytes = sizeof(pc::cell) * size_t(w.right - w.left + 1);
  if (up) {
    for (int r = w.top; r < w.bottom; ++r) std::memcpy(row_cells(r) + w.left, row_cells(r + 1) + w.left, bytes);
    blank_cells(w.bottom, w.left, w.right);
  } else {
    for (int r = w.bottom; r > w.top; --r) std::memcpy(row_cells(r) + w.left, row_cells(r - 1) + w.left, bytes);
    blank_cells(w.top, w.left, w.right);
  }
}

}  // namespace

void sanitize() {
  auto& w = console.window;
  w.top = std::clamp(w.top, 0, last_row);
  w.bottom = std::clamp(w.bottom, w.top, last_row);
  w.left = std::clamp(w.left, 0, last_col);
  w.right = std::clamp(w.right, w.left, last_col);
  if (console.scroll != wrap_to_top) console.scroll = scroll_up_at_bottom;
  if (console.escape.stage > escape_stage::sequence_done) console.escape = escape_state{};
  if (cons.row < w.top || cons.row > w.bottom || cons.col < w.left || cons.col > w.right) {
    cons.row = std::clamp(cons.row, w.top, w.bottom);
    cons.col = std::clamp(cons.col, w.left, w.right);
    cons.wrapped = false;
  }
}

void sync_cursor() { pc::bios_set_cursor(cons.row, cons.col); }

void blank_cells(int row, int first, int last) {
  pc::cell* c = row_cells(row);
  for (int x = first; x <= last; ++x) c[x] = pc::cell{' ', console.attribute};
}

void clear_window() {
  const auto& w = console.window;
  for (int r = w.top; r <= w.bottom; ++r) blank_cells(r, w.left, w.right);
  cons.row = w.top;
  cons.col = w.left;
  cons.wrapped = false;
}

void line_down() {
  const auto& w = console.window;
  if (cons.row < w.bottom)
    ++cons.row;
  else if (console.scroll == scroll_up_at_bottom)
    scroll_window(true);
  else
    cons.row = w.top;
}

void line_up() {
  const auto& w = console.window;
  if (cons.row > w.top)
    --cons.row;
  else if (console.scroll == scroll_up_at_bottom)
    scroll_window(false);
  else
    cons.row = w.bottom;
}

void put_glyph(uint8_t ch) {
  row_cells(cons.row)[cons.col] = pc::cell{ch, console.attribute};
  if (cons.col < console.window.right) {
    ++cons.col;
    cons.wrapped = false;
  } else {
    cons.col = console.window.left;
    line_down();
    cons.wrapped = true;
  }
}

void move_to(int row, int col) {
  const auto& w = console.window;
  cons.row = std::clamp(row, w.top, w.bottom);
  cons.col = std::clamp(col, w.left, w.right);
  cons.wrapped = false;
}

}  // namespace detail

using detail::cons;

int console_start() {
  int mode = pc::bios_video_mode();
  cons = detail::console_private{};
  cons.mono = mode == video_mode_mono;
  console.window = console_window{};
  console.escape = escape_state{};
  console.scroll = scroll_up_at_bottom;
  pc::bios_get_cursor(&cons.row, &cons.col);
  detail::sanitize();
  detail::sync_cursor();
  return mode;
}

void console_clear() {
  detail::sanitize();
  detail::clear_window();
  detail::sync_cursor();
}

void console_goto(int row, int col) {
  detail::sanitize();
  detail::move_to(row, col);
  detail::sync_cursor();
}

int console_row() {
  detail::sanitize();
  return cons.row;
}

int console_col() {
  detail::sanitize();
  return cons.col;
}

void screen_print(int row, int col, uint8_t attr, std::string_view text) {
  if (row < 0 || row >= pc::screen_rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    long x = long(col) + long(i);
    if (x >= pc::screen_cols) break;
    if (x >= 0) pc::video_cell(row, int(x)) = pc::cell{uint8_t(text[i]), attr};
  }
}

void screen_fill(int row, int col, uint8_t ch, uint8_t attr, int count, int horizontal) {
  for (int i = 0; i < count; ++i) {
    long r = horizontal ? row : long(row) + i;
    long c = horizontal ? long(col) + i : col;
    if (r >= pc::screen_rows || c >= pc::screen_cols) break;
    if (r >= 0 && c >= 0) pc::video_cell(int(r), int(c)) = pc::cell{ch, attr};
  }
}

namespace {

// The part of a rectangle that lies on the screen.
struct rect {
  int row, col, height, width;
};

rect clip(int row, int col, int height, int width) {
  long r0 = std::max<long>(row, 0), c0 = std::max<long>(col, 0);
  long r1 = std::min<long>(long(row) + std::max(height, 0), pc::screen_rows);
  long c1 = std::min<long>(long(col) + std::max(width, 0), pc::screen_cols);
  if (r1 <= r0 || c1 <= c0) return rect{0, 0, 0, 0};
  return rect{int(r0), int(c0), int(r1 - r0), int(c1 - c0)};
}

}  // namespace

void screen_save(int row, int col, int height, int width, uint8_t* buffer) {
  rect r = clip(row, col, height, width);
  detail::sanitize();
  pc::cursor_state cur = pc::cursor();
  buffer[0] = uint8_t(r.row);
  buffer[1] = uint8_t(r.col);
  buffer[2] = uint8_t(r.height);
  buffer[3] = uint8_t(r.width);
  buffer[4] = uint8_t(cons.row);
  buffer[5] = uint8_t(cons.col);
  buffer[6] = cur.shape_start;
  buffer[7] = cur.shape_end;
  uint8_t* p = buffer + screen_save_header;
  for (int y = r.row; y < r.row + r.height; ++y)
    for (int x = r.col; x < r.col + r.width; ++x) {
      const pc::cell& c = pc::video_cell(y, x);
      *p++ = c.ch;
      *p++ = c.attr;
    }
}

void screen_restore(const uint8_t* buffer) {
  rect r = clip(buffer[0], buffer[1], buffer[2], buffer[3]);
  const uint8_t* p = buffer + screen_save_header;
  for (int y = r.row; y < r.row + r.height; ++y)
    for (int x = r.col; x < r.col + r.width; ++x) {
      pc::video_cell(y, x) = pc::cell{p[0], p[1]};
      p += 2;
    }
  pc::bios_set_cursor_shape(buffer[6], buffer[7]);
  detail::sanitize();
  detail::move_to(buffer[4], buffer[5]);
  detail::sync_cursor();
}

}  // namespace linekit
