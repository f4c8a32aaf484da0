// SPDX-License-Identifier: GPL-2.0-or-later
// State and cell operations shared by the console's files only.
#pragma once

#include <cstdint>

#include "linekit/console.h"

namespace linekit::detail {

struct console_private {
  int row = 0, col = 0;     // the cursor, always inside the window after sanitize()
  bool wrapped = false;     // the last glyph was written in the last column and wrapped
  bool mono = false;        // monochrome adapter: SGR follows its attribute rules
  int saved_row = 0, saved_col = 0;
  uint8_t saved_attr = 0x07;
};
extern console_private cons;

// Brings the public fields back into range and the cursor into the window.
void sanitize();
// Mirrors the console cursor into the BIOS cursor.
void sync_cursor();
void put_glyph(uint8_t ch);
// The cursor one line down (scrolling or wrapping at the bottom) / up (the reverse).
void line_down();
void line_up();
// Blank cells of one row, columns first..last (inclusive, already inside the screen).
void blank_cells(int row, int first, int last);
void clear_window();
void move_to(int row, int col);  // clamped to the window

}  // namespace linekit::detail
