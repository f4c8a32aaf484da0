// SPDX-License-Identifier: GPL-2.0-or-later
// State shared by the files of winkit/ only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/screen.h"
#include "winkit/keys.h"
#include "winkit/screen.h"
#include "winkit/window.h"

namespace winkit::detail {

struct window {
  int handle = 0;
  rect box{};
  border style = border::none;
  uint8_t attr = 0;              // interior
  bool shadow = false;
  uint8_t shadow_attr = 0x07;
  int cur_row = 0, cur_col = 0;  // window cursor (interior coordinates)
  pc::cell* cells = nullptr;     // far memory: height x width, row-major, border included

  int height() const { return box.bottom - box.top + 1; }
  int width() const { return box.right - box.left + 1; }
  int frame() const { return style == border::none ? 0 : 1; }
  int rows() const { return height() - 2 * frame(); }
  int cols() const { return width() - 2 * frame(); }
  pc::cell& at(int r, int c) { return cells[r * width() + c]; }  // relative to the box
};

struct kit_state {
  ~kit_state();  // frees the cells of windows still open at the end
  screen_info info;
  uint8_t cursor_start = 6, cursor_end = 7;  // the visible shape
  std::vector<window> windows;               // the stack, bottom first
  int active = 0;
  int next_handle = 1;
  uint8_t fill = ' ';
  std::array<pc::cell, pc::screen_rows * pc::screen_cols> background{};
  hot_key_list hot_keys;
  bool escape = true;
  int error = 0;
};

kit_state& kit();
// Records a failure: sets the error code and answers -1.
int fail(int code);
window* find_window(int handle);
// The active window, or nullptr after fail(error_no_window).
window* active_or_fail();
// Writes a cell of a window (box coordinates) and shows it where nothing covers it.
void put_cell(window& w, int r, int c, pc::cell cell);
// Recomputes screen cells from the stack.
void refresh(int top, int left, int bottom, int right);
// Frees every window and forgets the stack.
void drop_windows();

}  // namespace winkit::detail
