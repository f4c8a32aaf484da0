// SPDX-License-Identifier: GPL-2.0-or-later
// Windows: a stack of framed rectangles over the screen.
//
// Principles of operation. Every window keeps its own cells (border and interior) in far memory;
// the screen shows, cell by cell, the topmost window covering it, or the screen as it was when the
// first window opened. Output goes to the active window, which need not be the top one: text
// written into a covered window lands in its cells and shows where nothing covers it, and comes
// into view when the windows above it close. A shadow recolours the cells below and right of
// its window (their characters kept) and disappears with it.
//
// Coordinates: rectangles are screen rows and columns (0 at the top left), bounds included.
// Window rows and columns count from 0 at the first cell inside the border, or at the corner of
// a window without one. Operations answer 0 (a handle for open_window) on success and -1 (0 for
// open_window) on failure, with last_error() saying why.
#pragma once

#include <cstdint>
#include <string_view>

namespace winkit {

enum class border { none, single, double_line };

struct rect {
  int top, left, bottom, right;
};

// Opens a window on top of the stack and makes it active: border in border_attr, interior filled
// with the fill character in attr. Handles are 1, 2, 3, ... and never reused; 0 on failure
// (error_no_memory, or error_bad_argument for a rectangle off the screen or too small for its
// border).
int open_window(const rect& box, border style, uint8_t border_attr, uint8_t attr);
// Closes the active window; the topmost remaining window becomes active.
int close_window();
int activate_window(int handle);
int active_window();  // 0 when no window is open
bool window_open(int handle);

// The interior of the active window: its rows and columns.
int window_rows();
int window_cols();

// The character that fills the interior of windows opened from now on (blank at start).
void set_fill_char(uint8_t ch);

// Puts a title into the top border of the active window, starting after the left corner at
// (usable width / 2 - length / 2), where the usable width is the window's width less the two
// corners; a title wider than that, or a window without a border, is refused.
int set_title(std::string_view text, uint8_t attr);

// Gives the active window a shadow in attr over the two columns right of it (rows top + 1 to
// bottom + 1) and the row below it (columns left + 2 to right + 2), cut at the screen's edge.
int add_shadow(uint8_t attr = 0x07);

// Prints text at a window position; what passes the right edge of the interior is cut.
int print_at(int row, int col, uint8_t attr, std::string_view text);
// Prints text on a window row starting at (interior width / 2 - length / 2); a text wider than
// the interior is not printed.
int print_centred(int row, uint8_t attr, std::string_view text);

// The active window's cursor: where write_char writes; the hardware cursor follows it.
int set_window_cursor(int row, int col);
// Writes one character at the cursor in the window's attribute and moves on (to the next row at
// the edge, scrolling the interior at the bottom). BEL (7) beeps instead, CR goes to column 0,
// LF to the next row, BS one column back.
int write_char(uint8_t ch);
int write_text(std::string_view text);

// A horizontal rule inside the active window; where it meets the left or right border the border
// cell becomes the matching junction (for example a single rule in a single frame: ├ and ┤).
int draw_rule(int row, int col, int length, border style, uint8_t attr);

}  // namespace winkit
