// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/screen.h"

#include "pc/internal.h"

namespace pc {

cell* video_memory() { return detail::m().video.cells; }
cursor_state cursor() { return detail::m().video.cur; }

std::string screen_text(int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count && col + i < screen_cols; ++i) out += char(video_cell(row, col + i).ch);
  return out;
}

uint8_t screen_attr(int row, int col) { return video_cell(row, col).attr; }

}  // namespace pc
