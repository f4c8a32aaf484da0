// SPDX-License-Identifier: GPL-2.0-or-later
// Screen set-up, the hardware cursor and copies of the whole screen.
#pragma once

#include <cstdint>

#include "pc/screen.h"

namespace winkit {

struct screen_info {
  int rows = pc::screen_rows;
  int cols = pc::screen_cols;
  bool mono = false;  // monochrome adapter (mode 7): colours are mapped to its attributes
};

// Detects the adapter and the text mode, takes rows and columns from the BIOS data area, notes
// the visible cursor shape, and starts the kit afresh: no windows, no hot keys, Esc handling on,
// blank fill, handles counted from 1.
void init_screen();
const screen_info& screen();

// The hardware cursor, in screen coordinates.
void get_cursor(int& row, int& col);
void set_cursor(int row, int col);
void show_cursor();
void hide_cursor();
bool cursor_shown();

// A copy of the whole screen in far memory; nullptr (error_no_memory) when there is none.
pc::cell* save_screen();
// Puts a copy back on the screen and frees it.
void restore_screen(pc::cell* copy);

// The attribute as written to video memory: itself in colour; on a monochrome adapter, normal or
// reverse video (dark backgrounds normal, bright ones reverse) keeping intensity and blink.
uint8_t map_attr(uint8_t attr);

}  // namespace winkit
