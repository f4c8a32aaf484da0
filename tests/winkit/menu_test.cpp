// SPDX-License-Identifier: GPL-2.0-or-later
// Menus at the kit's level: how a menu ends, Esc with the switch on and off, plain items in a
// pull-down, the active window around handlers, memory of the last item, drawing of an item.
#include <string>
#include <vector>

#include "tests/winkit/kit_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::text_at;
using winkit::border;
using winkit::item_kind;
namespace keys = winkit::keys;

class kit_menu_test : public test::kit_test {
 protected:
  void SetUp() override {
    kit_test::SetUp();
    home = winkit::open_window({0, 0, 2, 79}, border::single, 0x13, 0x13);
    pull.box = {2, 1, 6, 15};
    pull.style = border::single;
    pull.border_attr = 0x17;
    pull.interior_attr = 0x10;
    pull.text_attr = 0x1E;
    pull.quick_attr = 0x1B;
    pull.highlight_attr = 0x5E;
    pull.highlight_width = 13;
    pull.text_offset = 1;
    pull.first_tag = 12;
    pull.items = {
        {0, 0, "close", 'c', 11, item_kind::closes, nullptr, log("close"), log("hook close")},
        {1, 0, "plain", 'p', 12, item_kind::plain, nullptr, log("plain"), nullptr},
        {2, 0, "end", 'e', 13, item_kind::closes, nullptr, nullptr, nullptr},
    };
    bar.box = {1, 1, 1, 78};
    bar.interior_attr = 0x13;
    bar.text_attr = 0x1E;
    bar.quick_attr = 0x1B;
    bar.highlight_attr = 0x5E;
    bar.bar = true;
    bar.items = {
        {0, 2, "Open", 'O', 1, item_kind::opens, &pull, log("after pull"), log("hook open")},
        {0, 10, "Run", 'R', 2, item_kind::plain, nullptr, log("run"), log("hook run")},
        {0, 20, "Quit", 'Q', 3, item_kind::plain, nullptr, nullptr, nullptr},
    };
  }
  std::function<void()> log(std::string what) {
    return [this, what] { calls.push_back(what); };
  }
  int run(std::initializer_list<uint16_t> keys) {
    test::script_keys(keys);
    return winkit::run_menu(bar);
  }
  int home = 0;
  winkit::menu bar, pull;
  std::vector<std::string> calls;
};

TEST_F(kit_menu_test, an_item_without_a_handler_ends_the_menu_with_its_tag) {
  EXPECT_EQ(run({keys::right, keys::right, keys::enter}), 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook open", "hook run"}));
  EXPECT_EQ(winkit::active_window(), home);
  EXPECT_EQ(text_at(1, 3, 4), "    ") << "the bar's window is closed";

  calls.clear();
  EXPECT_EQ(run({keys::left, keys::left, keys::enter, 'e'}), 13);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook run", "hook open", "after pull"}))
      << "the bar comes back on the item it left; the opening item's handler follows its pull-down";
}

TEST_F(kit_menu_test, esc_ends_the_bar_only_while_the_switch_is_on) {
  EXPECT_EQ(run({keys::esc}), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_escape);
  EXPECT_EQ(winkit::active_window(), home);

  winkit::set_escape(false);
  test::script_keys({keys::esc, keys::esc});
  test::run_until_keys_run_out([&] { winkit::run_menu(bar); });
  EXPECT_EQ(test::scripted_keys_left(), 0);
  EXPECT_EQ(pc::screen_attr(1, 3), 0x5E) << "still on the bar";
}

TEST_F(kit_menu_test, esc_in_a_pull_down_closes_it_whatever_the_switch) {
  winkit::set_escape(false);
  test::script_keys({keys::down, keys::esc, 'q'});
  EXPECT_EQ(winkit::run_menu(bar), 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook open", "after pull"}))
      << "Esc closes the pull-down; the quick letter then works on the bar, in either case";
}

TEST_F(kit_menu_test, a_plain_item_runs_with_its_pull_down_open) {
  test::script_keys({keys::enter, keys::enter});
  std::string shown;
  pull.items[1].handler = [&] { shown = text_at(4, 3, 5); };
  test::run_until_keys_run_out([&] { winkit::run_menu(bar); });
  EXPECT_EQ(shown, "plain");
  EXPECT_EQ(text_at(2, 1, 1), std::string(pc::cp866("┌"))) << "the pull-down stays open afterwards";
  EXPECT_EQ(pc::screen_attr(4, 2), 0x5E);
}

TEST_F(kit_menu_test, the_window_active_before_a_handler_is_active_after_it) {
  std::vector<int> seen;
  bar.items[1].handler = [&] {
    seen.push_back(winkit::active_window());
    winkit::activate_window(home);
  };
  pull.items[0].handler = [&] { seen.push_back(winkit::active_window()); };
  test::script_keys({keys::right, keys::enter, keys::enter, keys::left, keys::enter, 'c', 'q'});
  EXPECT_EQ(winkit::run_menu(bar), 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], home) << "a handler starts in the menu's window";
  EXPECT_EQ(seen[1], seen[0]) << "and the menu's window is active again after it";
  EXPECT_EQ(seen[2], seen[0]) << "a closing item's handler runs with the bar's window active";
}

TEST_F(kit_menu_test, a_pull_down_reopens_on_its_last_item_unless_told_not_to) {
  test::script_keys({keys::down, keys::up, keys::esc, keys::down});
  test::run_until_keys_run_out([&] { winkit::run_menu(bar); });
  EXPECT_EQ(pc::screen_attr(3, 2), 0x5E) << "reopened on \"close\", the item highlighted last";
  EXPECT_EQ(pc::screen_attr(4, 2), 0x10);

  winkit::init_screen();
  pull.remember = false;
  pull.current = -1;
  test::script_keys({keys::down, keys::up, keys::esc, keys::down});
  test::run_until_keys_run_out([&] { winkit::run_menu(bar); });
  EXPECT_EQ(pc::screen_attr(4, 2), 0x5E) << "reopened on its first item, tag 12";
}

TEST_F(kit_menu_test, items_are_drawn_in_their_field_with_the_quick_letter_marked) {
  pull.items[1].text = "apple pie";
  pull.items[1].quick = 'p';
  test::script_keys({keys::down, keys::up});
  test::run_until_keys_run_out([&] { winkit::run_menu(bar); });
  // Item "apple pie" at window row 1: field columns 2-14, text from column 3.
  EXPECT_EQ(text_at(4, 2, 13), " apple pie   ");
  EXPECT_EQ(pc::screen_attr(4, 2), 0x10);
  EXPECT_EQ(pc::screen_attr(4, 3), 0x1E);
  EXPECT_EQ(pc::screen_attr(4, 4), 0x1B) << "the first 'p' of the text";
  EXPECT_EQ(pc::screen_attr(4, 5), 0x1E);
  EXPECT_EQ(pc::screen_attr(4, 9), 0x1E) << "only the first one";
  EXPECT_EQ(pc::screen_attr(4, 12), 0x10);
  // The highlighted item: the whole field in the highlight attribute.
  EXPECT_EQ(text_at(3, 2, 13), " close       ");
  for (int c = 2; c <= 14; ++c) EXPECT_EQ(pc::screen_attr(3, c), 0x5E) << c;
  // The bar: a field exactly as wide as the text.
  EXPECT_EQ(text_at(1, 3, 4), "Open");
  EXPECT_EQ(pc::screen_attr(1, 2), 0x13);
  EXPECT_EQ(pc::screen_attr(1, 3), 0x5E);
  EXPECT_EQ(pc::screen_attr(1, 6), 0x5E);
  EXPECT_EQ(pc::screen_attr(1, 7), 0x13);
  EXPECT_EQ(pc::screen_attr(1, 11), 0x1B);
  EXPECT_EQ(pc::screen_attr(1, 12), 0x1E);
}

TEST_F(kit_menu_test, a_pull_down_without_memory_ends_the_menu_with_the_error) {
  test::script_keys({keys::down});
  pc::fail_allocations_after(1);  // the bar's window, not the pull-down's
  EXPECT_EQ(winkit::run_menu(bar), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_no_memory);
  EXPECT_EQ(winkit::active_window(), home);
}

}  // namespace
