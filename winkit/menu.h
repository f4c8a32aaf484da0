// SPDX-License-Identifier: GPL-2.0-or-later
// Menus: a bar with pull-downs, each a window of its own.
//
// Principles of operation. A menu is a window with items at fixed window positions. The
// highlighted item is drawn over `highlight_width` columns (0: exactly its text) in the
// highlight attribute; the others show their text `text_offset` columns into that field in the
// text attribute, with the first character equal to the quick letter in the quick attribute.
// On the bar, Left and Right move (wrapping), Enter or Down opens an item's pull-down or runs
// its handler, a quick letter (code page 866, either case) moves to its item and chooses it, and
// Esc ends the menu only while the kit's Escape switch is on. In a pull-down, Up and Down move
// (wrapping), Home and End go to the ends, Enter or a quick letter chooses, Esc closes it, and
// Left or Right close it, move the bar to the neighbour and open the neighbour's pull-down when
// it has one. Each time the highlight comes onto an item its on-highlight hook runs. The active
// window is kept while a handler or hook runs and made active again afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "winkit/window.h"

namespace winkit {

struct menu;

enum class item_kind {
  plain,   // the handler runs in place; a pull-down stays open
  opens,   // (bar) opens the item's pull-down; its handler runs each time that pull-down closes
  closes,  // (pull-down) the pull-down closes, then the handler runs, and the bar stays active
};

struct menu_item {
  int row = 0, col = 0;             // window position inside the menu
  std::string_view text;            // code page 866
  uint8_t quick = 0;                // quick letter, code page 866
  int tag = 0;
  item_kind kind = item_kind::plain;
  menu* submenu = nullptr;          // the pull-down of an `opens` item
  std::function<void()> handler;    // none: choosing the item ends the menu with its tag
  std::function<void()> on_highlight;
};

struct menu {
  rect box{};
  border style = border::none;
  uint8_t border_attr = 0x07, interior_attr = 0x07;
  uint8_t text_attr = 0x07, quick_attr = 0x0F, highlight_attr = 0x70;
  bool bar = false;                 // horizontal bar (true) or pull-down
  int highlight_width = 0;          // 0: exactly the item text
  int text_offset = 0;              // blanks before the text inside the highlight field
  bool remember = true;             // reopen on the item highlighted last
  int first_tag = 0;                // highlighted when first shown (0: the first item)
  std::vector<menu_item> items;
  int current = -1;                 // index of the item highlighted last (kept by the kit)
};

// Runs a menu until an item without a handler is chosen (its tag is returned) or, with the
// Escape switch on, Esc is pressed on it (-1, error_escape). -1 with error_no_memory or
// error_bad_argument when one of its windows cannot be opened. Its windows are closed and the
// window active at the call is active again when it returns.
int run_menu(menu& m);

}  // namespace winkit
