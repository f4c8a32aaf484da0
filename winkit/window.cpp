// SPDX-License-Identifier: GPL-2.0-or-later
// The window stack: opening, closing, activation, shadows and the composition of the screen.
#include "winkit/window.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/cp866.h"
#include "winkit/error.h"
#include "winkit/internal.h"

namespace winkit {

using detail::kit;
using detail::window;

namespace {

// Frame characters: top left, top, top right, side, bottom left, bottom right.
constexpr auto single_frame = pc::cp866("┌─┐│└┘");
constexpr auto double_frame = pc::cp866("╔═╗║╚╝");
enum frame_part { top_left, horizontal, top_right, vertical, bottom_left, bottom_right };

bool in_box(const rect& b, int r, int c) { return r >= b.top && r <= b.bottom && c >= b.left && c <= b.right; }

bool in_shadow(const rect& b, int r, int c) {
  bool right_strip = c >= b.right + 1 && c <= b.right + 2 && r >= b.top + 1 && r <= b.bottom + 1;
  bool bottom_strip = r == b.bottom + 1 && c >= b.left + 2 && c <= b.right + 2;
  return right_strip || bottom_strip;
}

pc::cell composed(int r, int c) {
  auto& s = kit();
  bool shaded = false;
  uint8_t shade = 0;
  for (auto w = s.windows.rbegin(); w != s.windows.rend(); ++w) {
    if (in_box(w->box, r, c)) {
      pc::cell out = w->at(r - w->box.top, c - w->box.left);
      if (shaded) out.attr = shade;
      return out;
    }
    if (w->shadow && !shaded && in_shadow(w->box, r, c)) {
      shaded = true;
      shade = w->shadow_attr;
    }
  }
  pc::cell out = s.background[size_t(r * pc::screen_cols + c)];
  if (shaded) out.attr = shade;
  return out;
}

void draw_frame(window& w, uint8_t attr) {
  const auto& f = w.style == border::double_line ? double_frame : single_frame;
  auto ch = [&](frame_part p) { return uint8_t(f[size_t(p)]); };
  int h = w.height(), wd = w.width();
  for (int c = 0; c < wd; ++c) {
    w.at(0, c) = {ch(horizontal), attr};
    w.at(h - 1, c) = {ch(horizontal), attr};
  }
  for (int r = 0; r < h; ++r) {
    w.at(r, 0) = {ch(vertical), attr};
    w.at(r, wd - 1) = {ch(vertical), attr};
  }
  w.at(0, 0) = {ch(top_left), attr};
  w.at(0, wd - 1) = {ch(top_right), attr};
  w.at(h - 1, 0) = {ch(bottom_left), attr};
  w.at(h - 1, wd - 1) = {ch(bottom_right), attr};
}

void refresh_window_area(const rect& b) { detail::refresh(b.top, b.left, b.bottom + 1, b.right + 2); }

}  // namespace

namespace detail {

window* find_window(int handle) {
  for (auto& w : kit().windows)
    if (w.handle == handle) return &w;
  return nullptr;
}

window* active_or_fail() {
  window* w = find_window(kit().active);
  if (!w) fail(error_no_window);
  return w;
}

void refresh(int top, int left, int bottom, int right) {
  const auto& info = kit().info;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, info.rows - 1);
  right = std::min(right, info.cols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      pc::cell cell = composed(r, c);
      cell.attr = map_attr(cell.attr);
      pc::video_cell(r, c) = cell;
    }
}

void put_cell(window& w, int r, int c, pc::cell cell) {
  w.at(r, c) = cell;
  int sr = w.box.top + r, sc = w.box.left + c;
  refresh(sr, sc, sr, sc);
}

void drop_windows() {
  for (auto& w : kit().windows) pc::far_free(w.cells);
  kit().windows.clear();
  kit().active = 0;
}

}  // namespace detail

int open_window(const rect& box, border style, uint8_t border_attr, uint8_t attr) {
  auto& s = kit();
  int min_size = style == border::none ? 1 : 2;
  if (box.top < 0 || box.left < 0 || box.bottom >= s.info.rows || box.right >= s.info.cols ||
      box.bottom - box.top + 1 < min_size || box.right - box.left + 1 < min_size) {
    detail::fail(error_bad_argument);
    return 0;
  }
  window w;
  w.box = box;
  w.style = style;
  w.attr = attr;
  size_t cells = size_t(w.height()) * size_t(w.width());
  w.cells = static_cast<pc::cell*>(pc::far_alloc(cells * sizeof(pc::cell)));
  if (!w.cells) {
    detail::fail(error_no_memory);
    return 0;
  }
  std::fill_n(w.cells, cells, pc::cell{s.fill, attr});
  if (style != border::none) draw_frame(w, border_attr);
  // What the first window covers becomes the ground under the whole stack.
  if (s.windows.empty()) std::copy_n(pc::video_memory(), s.background.size(), s.background.begin());
  w.handle = s.next_handle++;
  s.windows.push_back(w);
  s.active = w.handle;
  refresh_window_area(box);
  return w.handle;
}

int close_window() {
  auto& s = kit();
  window* w = detail::active_or_fail();
  if (!w) return -1;
  rect box = w->box;
  pc::far_free(w->cells);
  s.windows.erase(s.windows.begin() + (w - s.windows.data()));
  s.active = s.windows.empty() ? 0 : s.windows.back().handle;
  refresh_window_area(box);
  return 0;
}

int activate_window(int handle) {
  if (!detail::find_window(handle)) return detail::fail(error_no_window);
  kit().active = handle;
  return 0;
}

int active_window() { return kit().active; }
bool window_open(int handle) { return detail::find_window(handle) != nullptr; }

int window_rows() {
  window* w = detail::find_window(kit().active);
  return w ? w->rows() : 0;
}

int window_cols() {
  window* w = detail::find_window(kit().active);
  return w ? w->cols() : 0;
}

void set_fill_char(uint8_t ch) { kit().fill = ch; }

int add_shadow(uint8_t attr) {
  window* w = detail::active_or_fail();
  if (!w) return -1;
  w->shadow = true;
  w->shadow_attr = attr;
  refresh_window_area(w->box);
  return 0;
}

}  // namespace winkit
