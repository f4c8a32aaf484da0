// SPDX-License-Identifier: GPL-2.0-or-later
// The console's menu tree: every item's handler and hook, and navigation as a table of key
// sequences against the highlighted item, the open pull-down, the handlers called and the hooks.
#include <cstring>
#include <string>
#include <vector>

#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "tests/stationcfg/console_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::key_of;
using winkit::item_kind;
namespace keys = winkit::keys;
using handler_ptr = void (*)();

handler_ptr target_of(const std::function<void()>& fn) {
  auto* p = fn.target<handler_ptr>();
  return p ? *p : nullptr;
}

TEST(console_menu_tree, every_item_has_its_tag_kind_handler_and_hook) {
  using namespace stationcfg;
  winkit::menu& bar = define_menu_tree();
  struct expected_item {
    int row, col, tag;
    item_kind kind;
    handler_ptr handler;
  };
  const expected_item bar_items[] = {
      {0, 2, 1, item_kind::opens, nullptr},     {0, 17, 6, item_kind::opens, nullptr},
      {0, 32, 9, item_kind::opens, no_action},  {0, 45, 17, item_kind::plain, no_action},
      {0, 58, 18, item_kind::plain, no_action},
  };
  ASSERT_EQ(bar.items.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const auto& it = bar.items[i];
    EXPECT_EQ(it.row, bar_items[i].row);
    EXPECT_EQ(it.col, bar_items[i].col);
    EXPECT_EQ(it.tag, bar_items[i].tag);
    EXPECT_EQ(it.kind, bar_items[i].kind);
    EXPECT_EQ(target_of(it.handler), bar_items[i].handler) << it.tag;
    EXPECT_EQ(target_of(it.on_highlight), &show_params) << it.tag;
  }
  const std::vector<std::vector<expected_item>> pulls = {
      {{0, 0, 2, item_kind::closes, no_action},
       {1, 0, 3, item_kind::closes, no_action},
       {2, 0, 4, item_kind::closes, no_action},
       {3, 0, 5, item_kind::closes, confirm_exit}},
      {{0, 0, 7, item_kind::closes, find_station}, {1, 0, 8, item_kind::closes, release_station}},
      {{0, 0, 11, item_kind::closes, enter_password},
       {1, 0, 12, item_kind::closes, change_iv_number},
       {2, 0, 13, item_kind::closes, toggle_aon},
       {3, 0, 14, item_kind::closes, change_trunk},
       {4, 0, 20, item_kind::closes, change_trunk_part},
       {5, 0, 15, item_kind::closes, change_aon_number},
       {6, 0, 16, item_kind::closes, change_password},
       {7, 0, 21, item_kind::closes, change_tx_level},
       {8, 0, 22, item_kind::closes, change_detect_level},
       {9, 0, 23, item_kind::closes, change_gain_level}},
  };
  for (size_t p = 0; p < 3; ++p) {
    const winkit::menu* sub = bar.items[p].submenu;
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->items.size(), pulls[p].size());
    for (size_t i = 0; i < pulls[p].size(); ++i) {
      const auto& it = sub->items[i];
      EXPECT_EQ(it.row, pulls[p][i].row);
      EXPECT_EQ(it.col, 0);
      EXPECT_EQ(it.tag, pulls[p][i].tag);
      EXPECT_EQ(it.kind, pulls[p][i].kind);
      EXPECT_EQ(target_of(it.handler), pulls[p][i].handler) << it.tag;
      EXPECT_FALSE(it.on_highlight) << it.tag;
    }
  }
}

// The menu of the console with every handler and hook replaced by a recorder (hooks still
// redraw the parameters).
class console_menu_test : public test::console_test {
 protected:
  void SetUp() override {
    console_test::SetUp();
    stationcfg::start_up();
    stationcfg::open_console_windows();
    bar = &stationcfg::define_menu_tree();
    for (auto& it : bar->items) {
      instrument(it);
      it.on_highlight = [this, tag = it.tag] {
        hooks.push_back(tag);
        stationcfg::show_params();
      };
      if (it.submenu)
        for (auto& sub : it.submenu->items) instrument(sub);
    }
  }
  void instrument(winkit::menu_item& it) {
    if (it.handler) it.handler = [this, tag = it.tag] { handlers.push_back(tag); };
  }
  // The bar item under the highlight, from the screen.
  int highlighted_bar_tag() const {
    int found = 0;
    for (const auto& it : bar->items) {
      int col = 1 + it.col;
      if (pc::screen_attr(1, col) == 0x5E) {
        EXPECT_EQ(found, 0) << "one highlighted bar item";
        found = it.tag;
        for (int i = 0; i < int(it.text.size()); ++i) EXPECT_EQ(pc::screen_attr(1, col + i), 0x5E);
        EXPECT_NE(pc::screen_attr(1, col + int(it.text.size())), 0x5E) << "exactly the item text";
      }
    }
    return found;
  }
  // The bar tag of the open pull-down (0 when none), and its highlighted item's tag.
  std::pair<int, int> open_pull_down() const {
    std::pair<int, int> found{0, 0};
    for (const auto& owner : bar->items) {
      if (!owner.submenu) continue;
      const winkit::rect& b = owner.submenu->box;
      bool open = pc::screen_text(b.top, b.left, 1) == test::cp(pc::cp866("┌")) && pc::screen_attr(b.top, b.left) == 0x17 &&
                  pc::screen_text(b.bottom, b.right, 1) == test::cp(pc::cp866("┘")) &&
                  pc::screen_attr(b.bottom, b.right) == 0x17;
      if (!open) continue;
      EXPECT_EQ(found.first, 0) << "one open pull-down";
      found.first = owner.tag;
      for (const auto& it : owner.submenu->items)
        if (pc::screen_attr(b.top + 1 + it.row, b.left + 1) == 0x5E) found.second = it.tag;
    }
    return found;
  }
  winkit::menu* bar = nullptr;
  std::vector<int> handlers, hooks;
};

struct nav_case {
  const char* what;
  std::vector<uint16_t> keys;
  int bar_tag;
  int pull_down;    // the bar tag whose pull-down is open, 0 when none
  int pull_item;    // its highlighted item
  std::vector<int> handlers;
  std::vector<int> hooks;
};

TEST_F(console_menu_test, key_sequences) {
  const uint16_t esc = keys::esc, enter = keys::enter, up = keys::up, down = keys::down, left = keys::left,
                 right = keys::right, home = keys::home, end = keys::end;
  const nav_case cases[] = {
      {"start", {}, 6, 0, 0, {}, {6}},
      {"Right", {right}, 9, 0, 0, {}, {6, 9}},
      {"Left", {left}, 1, 0, 0, {}, {6, 1}},
      {"Left wraps", {left, left}, 18, 0, 0, {}, {6, 1, 18}},
      {"Right all round", {right, right, right, right}, 1, 0, 0, {}, {6, 9, 17, 18, 1}},
      {"Home and End on the bar", {end, home}, 1, 0, 0, {}, {6, 18, 1}},
      {"Down opens", {down}, 6, 6, 7, {}, {6}},
      {"Enter opens", {enter}, 6, 6, 7, {}, {6}},
      {"Down moves in a pull-down", {down, down}, 6, 6, 8, {}, {6}},
      {"Down wraps", {down, down, down}, 6, 6, 7, {}, {6}},
      {"Up wraps", {down, up}, 6, 6, 8, {}, {6}},
      {"Enter chooses and closes", {down, enter}, 6, 0, 0, {7}, {6}},
      {"the second item", {down, down, enter}, 6, 0, 0, {8}, {6}},
      {"Esc closes the pull-down", {down, esc}, 6, 0, 0, {}, {6}},
      {"Esc on the bar does nothing", {esc, esc}, 6, 0, 0, {}, {6}},
      {"and the bar still moves after it", {esc, right}, 9, 0, 0, {}, {6, 9}},
      {"Right to the neighbour's pull-down", {down, right}, 9, 9, 11, {}, {6, 9}},
      {"its handler runs when it closes", {down, right, esc}, 9, 0, 0, {9}, {6, 9}},
      {"Left to the neighbour's pull-down", {down, left}, 1, 1, 5, {}, {6, 1}},
      {"Left onto a plain item", {down, left, left}, 18, 0, 0, {}, {6, 1, 18}},
      {"Right from pull-down to pull-down", {left, down, right, right}, 9, 9, 11, {}, {6, 1, 6, 9}},
      {"Down on a plain item does nothing", {right, right, down}, 17, 0, 0, {}, {6, 9, 17}},
      {"Enter on a plain item", {right, right, enter}, 17, 0, 0, {17}, {6, 9, 17}},
      {"a quick letter on the bar, lower case", {key_of("т")}, 17, 0, 0, {17}, {6, 17}},
      {"a quick letter, upper case", {key_of("Р")}, 18, 0, 0, {18}, {6, 18}},
      {"a quick letter opens", {key_of("ф")}, 1, 1, 5, {}, {6, 1}},
      {"quick letters in a pull-down", {key_of("ф"), key_of("з")}, 1, 0, 0, {2}, {6, 1}},
      {"the letter of \"Сохранить как\"", {key_of("ф"), key_of("К")}, 1, 0, 0, {4}, {6, 1}},
      {"the highlighted item's letter: no hook", {key_of("с"), key_of("р")}, 6, 0, 0, {8}, {6}},
      {"\"Команды\" then an item", {key_of("к"), key_of("н")}, 9, 0, 0, {9, 15}, {6, 9}},
      {"Home and End in a pull-down", {key_of("к"), end}, 9, 9, 23, {}, {6, 9}},
      {"back Home", {key_of("к"), end, home}, 9, 9, 11, {}, {6, 9}},
      {"Up from the first item", {key_of("к"), up}, 9, 9, 23, {}, {6, 9}},
      {"\"Файл \" opens on \"Выход\"", {left, enter, up}, 1, 1, 4, {}, {6, 1}},
      {"other keys do nothing", {'x', '1', keys::tab, keys::backspace}, 6, 0, 0, {}, {6}},
      {"and nothing in a pull-down", {down, 'x', keys::tab}, 6, 6, 7, {}, {6}},
      {"a pull-down reopens on its last item", {down, down, esc, down}, 6, 6, 8, {}, {6}},
      {"also after a choice", {down, down, enter, down}, 6, 6, 8, {8}, {6}},
      {"\"Команды\" remembers too", {right, down, down, down, esc, down}, 9, 9, 13, {9}, {6, 9}},
      {"the bar stays where a pull-down was left", {key_of("к"), esc, left}, 6, 0, 0, {9}, {6, 9, 6}},
  };
  for (const auto& c : cases) {
    handlers.clear();
    hooks.clear();
    SetUp();
    for (uint16_t k : c.keys) test::script_keys({k});
    EXPECT_THROW(winkit::run_menu(*bar), pc::stuck) << c.what;
    EXPECT_EQ(highlighted_bar_tag(), c.bar_tag) << c.what;
    auto open = open_pull_down();
    EXPECT_EQ(open.first, c.pull_down) << c.what;
    EXPECT_EQ(open.second, c.pull_item) << c.what;
    EXPECT_EQ(handlers, c.handlers) << c.what;
    EXPECT_EQ(hooks, c.hooks) << c.what;
  }
}

TEST_F(console_menu_test, the_hook_redraws_the_parameters_each_time) {
  std::strcpy(stationcfg::param_table[0], "K-1");
  test::script_keys({keys::right});
  EXPECT_THROW(winkit::run_menu(*bar), pc::stuck);
  EXPECT_EQ(pc::screen_text(5, 28, 3), "K-1");
  int active = winkit::active_window();
  EXPECT_NE(active, stationcfg::param_window) << "the bar's own window stays active";
  EXPECT_NE(active, stationcfg::title_window);
}

}  // namespace
