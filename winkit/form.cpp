// SPDX-License-Identifier: GPL-2.0-or-later
// Input forms: masked fields, their editing keys and the end of the entry.
#include "winkit/form.h"

#include <algorithm>
#include <string>

#include "winkit/error.h"
#include "winkit/internal.h"
#include "winkit/keys.h"
#include "winkit/screen.h"
#include "winkit/window.h"

namespace winkit {

namespace {

constexpr char mask_digit_or_blank = '%';
constexpr char mask_digit = '#';
constexpr char mask_text = '*';

bool valid_mask(std::string_view mask) {
  return !mask.empty() && std::all_of(mask.begin(), mask.end(), [](char m) {
    return m == mask_digit_or_blank || m == mask_digit || m == mask_text;
  });
}

bool accepts(char mask, uint8_t ch) {
  if (ch == ' ') return true;
  if (mask == mask_text)
    return (ch >= 0x20 && ch <= 0x7E) || (ch >= 0x80 && ch <= 0xB3) || (ch >= 0xE0 && ch <= 0xEF);
  return ch >= '0' && ch <= '9';
}

void draw_field(const form& f, const form_field& fld, bool editing) {
  std::string shown = fld.hidden ? std::string(fld.text.size(), ' ') : std::string(fld.text.begin(), fld.text.end());
  print_at(fld.row, fld.col, editing ? f.editing_attr : f.normal_attr, shown);
}

// The cursor sits on the next position to type; in a full field it stays on the last cell, so it
// never stands outside the field.
void place_cursor(const form_field& fld, int pos) {
  set_window_cursor(fld.row, fld.col + std::min(pos, int(fld.text.size()) - 1));
}

int end_of_text(const form_field& fld) {
  int n = int(fld.text.size());
  while (n > 0 && fld.text[size_t(n - 1)] == ' ') --n;
  return n;
}

}  // namespace

form begin_form(uint8_t normal_attr, uint8_t editing_attr) {
  form f;
  f.window = active_window();
  if (!f.window) detail::fail(error_no_window);
  f.normal_attr = normal_attr;
  f.editing_attr = editing_attr;
  return f;
}

int add_field(form& f, int row, int col, std::string_view mask, bool hidden, char* buffer) {
  detail::window* w = detail::find_window(f.window);
  if (!w) return detail::fail(error_no_window);
  int len = int(mask.size());
  if (!buffer || !valid_mask(mask) || row < 0 || row >= w->rows() || col < 0 || col + len > w->cols())
    return detail::fail(error_bad_argument);
  std::fill_n(buffer, len, ' ');
  buffer[len] = '\0';
  form_field fld;
  fld.row = row;
  fld.col = col;
  fld.mask = mask;
  fld.hidden = hidden;
  fld.buffer = buffer;
  fld.text.assign(size_t(len), ' ');
  f.fields.push_back(std::move(fld));
  int prev = active_window();
  activate_window(f.window);
  draw_field(f, f.fields.back(), false);
  if (window_open(prev)) activate_window(prev);
  return 0;
}

int read_form(form& f) {
  if (!window_open(f.window)) return detail::fail(error_no_window);
  if (f.fields.empty()) return detail::fail(error_bad_argument);
  activate_window(f.window);
  bool cursor_was_shown = cursor_shown();
  show_cursor();
  int last = int(f.fields.size()) - 1;
  int cur = 0, pos = 0;
  bool ended = false;
  auto go_to = [&](int next) {
    draw_field(f, f.fields[size_t(cur)], false);
    cur = (next + last + 1) % (last + 1);
    pos = 0;
  };
  for (;;) {
    form_field& fld = f.fields[size_t(cur)];
    int len = int(fld.text.size());
    draw_field(f, fld, true);
    place_cursor(fld, pos);
    uint16_t key = read_key();
    uint8_t ch = key_char(key);
    if (is_key(key, keys::enter)) {
      if (cur == last) { ended = true; break; }
      go_to(cur + 1);
    } else if (is_key(key, keys::ctrl_enter)) {
      ended = true;
      break;
    } else if (is_key(key, keys::esc)) {
      if (escape_on()) break;
    } else if (is_key(key, keys::tab) || is_key(key, keys::down)) {
      go_to(cur + 1);
    } else if (is_key(key, keys::shift_tab) || is_key(key, keys::up)) {
      go_to(cur - 1);
    } else if (is_key(key, keys::left)) {
      pos = std::max(pos - 1, 0);
    } else if (is_key(key, keys::right)) {
      pos = std::min(pos + 1, len);
    } else if (is_key(key, keys::home)) {
      pos = 0;
    } else if (is_key(key, keys::end)) {
      pos = end_of_text(fld);
    } else if (is_key(key, keys::backspace)) {
      if (pos > 0) {
        fld.text.erase(fld.text.begin() + --pos);
        fld.text.push_back(' ');
      }
    } else if (is_key(key, keys::del)) {
      if (pos < len) {
        fld.text.erase(fld.text.begin() + pos);
        fld.text.push_back(' ');
      }
    } else if (ch >= 0x20 && pos < len && accepts(fld.mask[size_t(pos)], ch)) {
      fld.text[size_t(pos++)] = char(ch);
    }
  }
  draw_field(f, f.fields[size_t(cur)], false);
  if (!cursor_was_shown) hide_cursor();
  if (!ended) return detail::fail(error_escape);
  for (auto& fld : f.fields) std::copy(fld.text.begin(), fld.text.end(), fld.buffer);
  return 0;
}

}  // namespace winkit
