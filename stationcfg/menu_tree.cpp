// SPDX-License-Identifier: GPL-2.0-or-later
// The console's menu tree: the bar and its three pull-downs, with every item's handler.
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/shell.h"
#include "stationcfg/texts.h"
#include "winkit/menu.h"

namespace stationcfg {

namespace {

using winkit::item_kind;
namespace t = texts;

constexpr uint8_t frame_attr = 0x17;      // light grey on blue
constexpr uint8_t pull_attr = 0x10;       // black on blue
constexpr uint8_t bar_attr = 0x13;        // cyan on blue
constexpr uint8_t item_attr = 0x1E;       // yellow on blue
constexpr uint8_t quick_attr = 0x1B;      // light cyan on blue
constexpr uint8_t highlight_attr = 0x5E;  // yellow on magenta

struct console_menus {
  winkit::menu bar, file, link, commands;
};

winkit::menu pull_down(winkit::rect box, int highlight_width, int first_tag) {
  winkit::menu m;
  m.box = box;
  m.style = winkit::border::single;
  m.border_attr = frame_attr;
  m.interior_attr = pull_attr;
  m.text_attr = item_attr;
  m.quick_attr = quick_attr;
  m.highlight_attr = highlight_attr;
  m.highlight_width = highlight_width;
  m.text_offset = 1;
  m.first_tag = first_tag;
  return m;
}

winkit::menu_item closes(int row, std::string_view text, uint8_t quick, int tag, void (*handler)()) {
  return {row, 0, text, quick, tag, item_kind::closes, nullptr, handler, nullptr};
}

}  // namespace

winkit::menu& define_menu_tree() {
  static console_menus m;

  m.file = pull_down({2, 1, 7, 21}, 19, 5);
  m.file.items = {
      closes(0, t::menu_load, t::quick_load, 2, no_action),
      closes(1, t::menu_save, t::quick_save, 3, no_action),
      closes(2, t::menu_save_as, t::quick_save_as, 4, no_action),
      closes(3, t::menu_exit, t::quick_exit, 5, confirm_exit),
  };

  m.link = pull_down({2, 16, 5, 37}, 17, 7);
  m.link.items = {
      closes(0, t::menu_connect, t::quick_connect, 7, find_station),
      closes(1, t::menu_disconnect, t::quick_disconnect, 8, release_station),
  };

  m.commands = pull_down({2, 31, 13, 55}, 22, 11);
  m.commands.items = {
      closes(0, t::menu_password, t::quick_password, 11, enter_password),
      closes(1, t::menu_iv, t::quick_iv, 12, change_iv_number),
      closes(2, t::menu_aon, t::quick_aon, 13, toggle_aon),
      closes(3, t::menu_trunk, t::quick_trunk, 14, change_trunk),
      closes(4, t::menu_trunk_part, t::quick_trunk_part, 20, change_trunk_part),
      closes(5, t::menu_aon_number, t::quick_aon_number, 15, change_aon_number),
      closes(6, t::menu_new_password, t::quick_new_password, 16, change_password),
      closes(7, t::menu_tx_level, t::quick_tx_level, 21, change_tx_level),
      closes(8, t::menu_detect_level, t::quick_detect_level, 22, change_detect_level),
      closes(9, t::menu_gain_level, t::quick_gain_level, 23, change_gain_level),
  };

  winkit::menu& bar = m.bar;
  bar = winkit::menu{};
  bar.box = {1, 1, 1, 78};
  bar.style = winkit::border::none;
  bar.border_attr = bar_attr;
  bar.interior_attr = bar_attr;
  bar.text_attr = item_attr;
  bar.quick_attr = quick_attr;
  bar.highlight_attr = highlight_attr;
  bar.bar = true;
  bar.first_tag = 6;
  // Every bar item redraws the parameters when the highlight comes onto it.
  bar.items = {
      {0, 2, t::menu_file, t::quick_file, 1, item_kind::opens, &m.file, nullptr, show_params},
      {0, 17, t::menu_link, t::quick_link, 6, item_kind::opens, &m.link, nullptr, show_params},
      {0, 32, t::menu_commands, t::quick_commands, 9, item_kind::opens, &m.commands, no_action, show_params},
      {0, 45, t::menu_tests, t::quick_tests, 17, item_kind::plain, nullptr, no_action, show_params},
      {0, 58, t::menu_terminal, t::quick_terminal, 18, item_kind::plain, nullptr, no_action, show_params},
  };
  return bar;
}

}  // namespace stationcfg
