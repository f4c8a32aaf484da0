// SPDX-License-Identifier: GPL-2.0-or-later
// Screen set-up, the cursor and whole-screen copies.
#include "winkit/screen.h"

#include <algorithm>
#include <cstring>

#include "pc/bios.h"
#include "pc/dos.h"
#include "winkit/error.h"
#include "winkit/internal.h"

namespace winkit {

using detail::kit;

namespace {

constexpr uint8_t mode_monochrome = 7;
constexpr uint8_t cursor_hidden_bit = 0x20;
constexpr uint8_t attr_blink = 0x80;
constexpr uint8_t attr_intense = 0x08;
constexpr uint8_t mono_normal = 0x07;
constexpr uint8_t mono_reverse = 0x70;
constexpr uint8_t mono_invisible = 0x00;
// Default visible shapes when the start-up shape is a hidden one.
constexpr uint8_t colour_cursor[2] = {6, 7};
constexpr uint8_t mono_cursor[2] = {11, 12};

}  // namespace

void init_screen() {
  auto& s = kit();
  detail::drop_windows();
  s.hot_keys.clear();
  s.escape = true;
  s.fill = ' ';
  s.next_handle = 1;
  s.active = 0;
  s.error = error_none;

  s.info.mono = pc::bios_video_mode() == mode_monochrome;
  int rows = pc::bda_byte(pc::bda_video_rows) + 1;
  int cols = pc::bda_word(pc::bda_video_columns);
  // The video page holds 80x25 cells; a data area that says otherwise is not believed past it.
  s.info.rows = rows >= 1 && rows <= pc::screen_rows ? rows : pc::screen_rows;
  s.info.cols = cols >= 1 && cols <= pc::screen_cols ? cols : pc::screen_cols;

  uint16_t shape = pc::bios_get_cursor_shape();
  uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
  if (start & cursor_hidden_bit) {
    const uint8_t* d = s.info.mono ? mono_cursor : colour_cursor;
    start = d[0];
    end = d[1];
  }
  s.cursor_start = start;
  s.cursor_end = end;
}

const screen_info& screen() { return kit().info; }

void get_cursor(int& row, int& col) { pc::bios_get_cursor(&row, &col); }
void set_cursor(int row, int col) { pc::bios_set_cursor(row, col); }
void show_cursor() { pc::bios_set_cursor_shape(kit().cursor_start, kit().cursor_end); }
void hide_cursor() {
  pc::bios_set_cursor_shape(uint8_t(kit().cursor_start | cursor_hidden_bit), kit().cursor_end);
}
bool cursor_shown() { return ((pc::bios_get_cursor_shape() >> 8) & cursor_hidden_bit) == 0; }

pc::cell* save_screen() {
  constexpr size_t cells = size_t(pc::screen_rows) * pc::screen_cols;
  auto* copy = static_cast<pc::cell*>(pc::far_alloc(cells * sizeof(pc::cell)));
  if (!copy) {
    detail::fail(error_no_memory);
    return nullptr;
  }
  std::copy_n(pc::video_memory(), cells, copy);
  return copy;
}

void restore_screen(pc::cell* copy) {
  if (!copy) return;
  std::copy_n(copy, size_t(pc::screen_rows) * pc::screen_cols, pc::video_memory());
  pc::far_free(copy);
}

uint8_t map_attr(uint8_t attr) {
  if (!kit().info.mono) return attr;
  int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
  uint8_t out;
  if (bg >= 4)  // red, magenta, brown, grey: the emphasised backgrounds
    out = mono_reverse;
  else
    out = fg == 0 && bg == 0 ? mono_invisible : mono_normal;
  return uint8_t(out | (attr & (attr_blink | attr_intense)));
}

}  // namespace winkit
