// SPDX-License-Identifier: GPL-2.0-or-later
// Keys: case folding, named keys, hot keys, the keyboard flush and the one-key prompt.
#include <vector>

#include "tests/winkit/kit_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::kit_test;
using test::text_at;
using winkit::border;
namespace keys = winkit::keys;

TEST(kit_keys, upper_case_in_code_page_866) {
  struct {
    uint8_t in, out;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'[', '['},
      {0xA0, 0x80},  // а А
      {0xAF, 0x8F},  // п П
      {0xE0, 0x90},  // р Р
      {0xEF, 0x9F},  // я Я
      {0xF1, 0xF0},  // ё Ё
      {0x85, 0x85},  // Е stays
      {0xB0, 0xB0},  // ░ is no letter
      {0xC4, 0xC4},  // ─ neither
  };
  for (const auto& c : cases) EXPECT_EQ(winkit::upper_cp866(c.in), c.out) << int(c.in);
}

TEST(kit_keys, keys_with_a_character_match_on_it) {
  EXPECT_TRUE(winkit::is_key(0x1C0D, keys::enter));
  EXPECT_TRUE(winkit::is_key(0xE00D, keys::enter)) << "the keypad's Enter";
  EXPECT_TRUE(winkit::is_key(0x1C0A, keys::ctrl_enter));
  EXPECT_FALSE(winkit::is_key(0x1C0A, keys::enter));
  EXPECT_TRUE(winkit::is_key(0x011B, keys::esc));
  EXPECT_TRUE(winkit::is_key(0x4800, keys::up));
  EXPECT_FALSE(winkit::is_key(0x48E0, keys::up)) << "0xE0 is the letter р, not an arrow";
  EXPECT_FALSE(winkit::is_key(0x2D78, keys::alt_x));
}

TEST_F(kit_test, a_hot_key_runs_its_handler_is_swallowed_and_everything_is_put_back) {
  int home = winkit::open_window({5, 5, 10, 40}, border::single, 0x1B, 0x1B);
  winkit::set_window_cursor(2, 3);
  int calls = 0;
  winkit::define_hot_key(keys::alt_x, [&] {
    ++calls;
    winkit::open_window({12, 10, 14, 30}, border::none, 0x4A, 0x4A);
    winkit::set_window_cursor(1, 1);
    winkit::hide_cursor();
  });
  test::script_keys({keys::alt_x, 'q'});
  EXPECT_EQ(winkit::read_key(), 'q');
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(winkit::active_window(), home);
  EXPECT_EQ(pc::cursor().row, 8);
  EXPECT_EQ(pc::cursor().col, 9);
  EXPECT_TRUE(pc::cursor().visible());

  winkit::hot_key_list held = winkit::take_hot_keys();
  test::script_keys({keys::alt_x});
  EXPECT_EQ(winkit::read_key(), keys::alt_x) << "without the list Alt-X is an ordinary key";
  winkit::give_hot_keys(std::move(held));
  test::script_keys({keys::alt_x, 'r'});
  EXPECT_EQ(winkit::read_key(), 'r');
  EXPECT_EQ(calls, 2);

  winkit::define_hot_key(keys::alt_x, [&] { calls += 10; });
  test::script_keys({keys::alt_x, 's'});
  EXPECT_EQ(winkit::read_key(), 's');
  EXPECT_EQ(calls, 12) << "defining a key again replaces its handler";
}

TEST_F(kit_test, the_flush_throws_away_what_was_typed_ahead_only) {
  test::type_keys({'a', 'b', 'c'});
  test::script_keys({'d'});
  winkit::flush_keys();
  EXPECT_EQ(pc::keyboard_buffered(), 0);
  EXPECT_EQ(winkit::read_key(), 'd') << "a key typed after the flush is read";
}

TEST_F(kit_test, the_one_key_prompt_takes_its_keys_in_either_case_and_echoes_upper_case) {
  struct {
    std::vector<uint16_t> keys;
    int result;
    int keys_left;
  } cases[] = {
      {{keys::enter}, 'Y', 0},
      {{'y'}, 'Y', 0},
      {{'Y'}, 'Y', 0},
      {{'n'}, 'N', 0},
      {{'N', 'y'}, 'N', 1},
      {{keys::esc, 'x', '1', ' ', keys::alt_x, keys::up, keys::ctrl_enter, 0x15AD /* н */, 'n'}, 'N', 0},
  };
  winkit::set_escape(false);
  for (const auto& c : cases) {
    winkit::open_window({10, 26, 13, 55}, border::none, 0x4A, 0x4A);
    winkit::set_window_cursor(3, 15);
    for (uint16_t k : c.keys) test::script_keys({k});
    EXPECT_EQ(winkit::prompt_key("YN", 'Y'), c.result);
    EXPECT_EQ(text_at(13, 41, 1), std::string(1, char(c.result)));
    EXPECT_EQ(pc::screen_attr(13, 41), 0x4A);
    EXPECT_EQ(test::scripted_keys_left(), c.keys_left);
    while (test::scripted_keys_left() > 0) winkit::read_key();
    winkit::close_window();
  }
  winkit::set_escape(true);
  winkit::open_window({10, 26, 13, 55}, border::none, 0x4A, 0x4A);
  test::script_keys({keys::esc});
  EXPECT_EQ(winkit::prompt_key("YN", 'Y'), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_escape);
}

}  // namespace
