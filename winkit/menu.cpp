// SPDX-License-Identifier: GPL-2.0-or-later
// The menu loop: the bar, its pull-downs, quick letters, handlers and on-highlight hooks.
#include "winkit/menu.h"

#include <algorithm>
#include <optional>
#include <string>

#include "winkit/error.h"
#include "winkit/internal.h"
#include "winkit/keys.h"
#include "winkit/screen.h"

namespace winkit {

namespace {

constexpr uint8_t first_printable = 0x20;

int field_width(const menu& m, const menu_item& it) {
  return m.highlight_width > 0 ? m.highlight_width : int(it.text.size());
}

void draw_item(const menu& m, const menu_item& it, bool highlighted) {
  int width = field_width(m, it);
  int room = std::max(width - m.text_offset, 0);
  std::string_view text = it.text.substr(0, size_t(room));
  if (highlighted) {
    std::string field(size_t(width), ' ');
    field.replace(size_t(std::min(m.text_offset, width)), text.size(), text);
    print_at(it.row, it.col, m.highlight_attr, field);
    return;
  }
  print_at(it.row, it.col, m.interior_attr, std::string(size_t(width), ' '));
  print_at(it.row, it.col + m.text_offset, m.text_attr, text);
  size_t q = text.find(char(it.quick));
  if (it.quick != 0 && q != std::string_view::npos)
    print_at(it.row, it.col + m.text_offset + int(q), m.quick_attr, text.substr(q, 1));
}

// Runs a handler or hook with the menu's window active before and after it.
void call_keeping_active(const std::function<void()>& fn) {
  if (!fn) return;
  int active = active_window();
  fn();
  if (window_open(active)) activate_window(active);
  hide_cursor();
}

int index_of_tag(const menu& m, int tag) {
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].tag == tag) return int(i);
  return 0;
}

int start_index(const menu& m) {
  if (m.remember && m.current >= 0 && m.current < int(m.items.size())) return m.current;
  return index_of_tag(m, m.first_tag);
}

int quick_index(const menu& m, uint16_t key) {
  uint8_t ch = key_char(key);
  if (ch < first_printable) return -1;
  uint8_t up = upper_cp866(ch);
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].quick != 0 && upper_cp866(m.items[i].quick) == up) return int(i);
  return -1;
}

// Moves the highlight of a shown menu; the hook runs when it comes onto another item, or on
// every item the menu is first shown on.
void highlight(menu& m, int handle, int index, bool first_show) {
  if (!first_show && index == m.current) return;
  activate_window(handle);
  if (!first_show && m.current >= 0) draw_item(m, m.items[size_t(m.current)], false);
  m.current = index;
  draw_item(m, m.items[size_t(index)], true);
  call_keeping_active(m.items[size_t(index)].on_highlight);
}

int show(menu& m) {
  int handle = open_window(m.box, m.style, m.border_attr, m.interior_attr);
  if (!handle) return 0;
  for (const auto& it : m.items) draw_item(m, it, false);
  highlight(m, handle, start_index(m), true);
  return handle;
}

void close(int handle) {
  activate_window(handle);
  close_window();
}

int step(const menu& m, int by) {
  int n = int(m.items.size());
  return ((m.current + by) % n + n) % n;
}

enum class pull_exit { closed, left, right, chosen, finished, failed };
struct pull_result {
  pull_exit how;
  int index = -1;
};

pull_result run_pulldown(menu& m) {
  if (m.items.empty()) return {pull_exit::closed};
  int handle = show(m);
  if (!handle) return {pull_exit::failed};
  int last = int(m.items.size()) - 1;
  for (;;) {
    uint16_t key = read_key();
    if (is_key(key, keys::up)) { highlight(m, handle, step(m, -1), false); continue; }
    if (is_key(key, keys::down)) { highlight(m, handle, step(m, 1), false); continue; }
    if (is_key(key, keys::home)) { highlight(m, handle, 0, false); continue; }
    if (is_key(key, keys::end)) { highlight(m, handle, last, false); continue; }
    if (is_key(key, keys::left) || is_key(key, keys::right) || is_key(key, keys::esc)) {
      close(handle);
      if (is_key(key, keys::esc)) return {pull_exit::closed};
      return {is_key(key, keys::left) ? pull_exit::left : pull_exit::right};
    }
    int pick = -1;
    if (is_key(key, keys::enter)) {
      pick = m.current;
    } else if (int q = quick_index(m, key); q >= 0) {
      highlight(m, handle, q, false);
      pick = q;
    }
    if (pick < 0) continue;
    const menu_item& it = m.items[size_t(pick)];
    if (it.kind == item_kind::closes || !it.handler) {
      close(handle);
      return {it.handler ? pull_exit::chosen : pull_exit::finished, pick};
    }
    call_keeping_active(it.handler);
  }
}

// Chooses a bar item: opens its pull-down (and the neighbours' when Left or Right leave it) or
// runs its handler. A value ends the menu with it.
std::optional<int> choose(menu& bar, int handle, int index) {
  menu_item* it = &bar.items[size_t(index)];
  while (it->kind == item_kind::opens && it->submenu) {
    menu& sub = *it->submenu;
    pull_result r = run_pulldown(sub);
    if (r.how == pull_exit::failed) return -1;
    call_keeping_active(it->handler);
    switch (r.how) {
      case pull_exit::chosen: call_keeping_active(sub.items[size_t(r.index)].handler); return std::nullopt;
      case pull_exit::finished: return sub.items[size_t(r.index)].tag;
      case pull_exit::left:
      case pull_exit::right:
        highlight(bar, handle, step(bar, r.how == pull_exit::left ? -1 : 1), false);
        it = &bar.items[size_t(bar.current)];
        if (it->kind != item_kind::opens) return std::nullopt;
        break;
      default: return std::nullopt;
    }
  }
  if (!it->handler) return it->tag;
  call_keeping_active(it->handler);
  return std::nullopt;
}

int menu_loop(menu& m, int handle) {
  uint16_t back = m.bar ? keys::left : keys::up;
  uint16_t forward = m.bar ? keys::right : keys::down;
  int last = int(m.items.size()) - 1;
  for (;;) {
    uint16_t key = read_key();
    if (is_key(key, back)) { highlight(m, handle, step(m, -1), false); continue; }
    if (is_key(key, forward)) { highlight(m, handle, step(m, 1), false); continue; }
    if (is_key(key, keys::home)) { highlight(m, handle, 0, false); continue; }
    if (is_key(key, keys::end)) { highlight(m, handle, last, false); continue; }
    if (is_key(key, keys::esc)) {
      if (escape_on()) return detail::fail(error_escape);
      continue;
    }
    int pick = -1;
    bool opens_here = m.items[size_t(m.current)].kind == item_kind::opens;
    if (is_key(key, keys::enter) || (m.bar && is_key(key, keys::down) && opens_here)) {
      pick = m.current;
    } else if (int q = quick_index(m, key); q >= 0) {
      highlight(m, handle, q, false);
      pick = q;
    }
    if (pick < 0) continue;
    if (auto done = choose(m, handle, pick)) return *done;
  }
}

}  // namespace

int run_menu(menu& m) {
  if (m.items.empty()) return detail::fail(error_bad_argument);
  int caller = active_window();
  hide_cursor();
  int handle = show(m);
  if (!handle) return -1;
  int result = menu_loop(m, handle);
  close(handle);
  if (window_open(caller)) activate_window(caller);
  return result;
}

}  // namespace winkit
