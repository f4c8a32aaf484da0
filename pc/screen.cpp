// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/screen.h"

#include "pc/internal.h"

namespace pc {

namespace {

// The video adapter's state: the text page and the cursor.
struct video_state : detail::machine_part {
  cell cells[screen_rows * screen_cols];
  cursor_state cur;
};

video_state& video() { return detail::part<video_state>(); }

}  // namespace

cell* video_memory() { return video().cells; }
cursor_state cursor() { return video().cur; }

namespace detail {

cursor_state& video_cursor() { return video().cur; }

void reset_video(int mode) {
  for (auto& c : video().cells) c = cell{' ', 0x07};
  video().cur = cursor_state{};
  if (mode == 7) {
    video().cur.shape_start = 11;
    video().cur.shape_end = 12;
  }
}

}  // namespace detail

std::string screen_text(int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count && col + i < screen_cols; ++i) out += char(video_cell(row, col + i).ch);
  return out;
}

uint8_t screen_attr(int row, int col) { return video_cell(row, col).attr; }

}  // namespace pc
