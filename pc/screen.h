// SPDX-License-Identifier: GPL-2.0-or-later
// The 80x25 text page: a code page 866 byte and a PC attribute per cell.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

struct cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const cell&) const = default;
};

// The video memory at B800:0000 (B000:0000 in mode 7): row-major, writable directly.
cell* video_memory();
inline cell& video_cell(int row, int col) { return video_memory()[row * screen_cols + col]; }

struct cursor_state {
  int row = 0, col = 0;
  uint8_t shape_start = 6, shape_end = 7;
  bool visible() const { return (shape_start & 0x20) == 0; }
};
cursor_state cursor();

namespace detail {
// The cursor as the BIOS sets it; a cleared page and the mode's cursor (3 colour, 7 mono).
cursor_state& video_cursor();
void reset_video(int mode);
}  // namespace detail

// Test helpers: the bytes of a run of cells, and their attributes.
std::string screen_text(int row, int col, int count);
uint8_t screen_attr(int row, int col);

}  // namespace pc
