// SPDX-License-Identifier: GPL-2.0-or-later
// Input forms: the character classes of the masks, editing keys, moving between fields and
// ending, Esc with the switch on and off, hidden fields, attributes, the cursor, hot keys.
#include <cstring>
#include <vector>

#include "tests/winkit/kit_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::text_at;
using winkit::border;
namespace keys = winkit::keys;

class kit_form_test : public test::kit_test {
 protected:
  void SetUp() override {
    kit_test::SetUp();
    winkit::set_escape(false);
    // Interior from screen row 11, column 26.
    dialog = winkit::open_window({10, 25, 16, 51}, border::double_line, 0x1B, 0x1B);
  }
  // One field at window row 2, column 9, filled by the keys and ended with Enter.
  std::string type_into(std::string_view mask, const std::vector<uint16_t>& typed, bool hidden = false) {
    winkit::form f = winkit::begin_form(0x7A, 0x7F);
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(winkit::add_field(f, 2, 9, mask, hidden, buf), 0);
    for (uint16_t k : typed) test::script_keys({k});
    test::script_keys({keys::enter});
    EXPECT_EQ(winkit::read_form(f), 0);
    EXPECT_EQ(std::strlen(buf), mask.size());
    return buf;
  }
  int dialog = 0;
};

TEST_F(kit_form_test, each_mask_takes_its_characters_and_a_blank_everywhere) {
  struct {
    char mask;
    uint8_t ch;
    bool taken;
  } cases[] = {
      {'%', '0', true},  {'%', '9', true},  {'%', ' ', true},  {'%', 'a', false}, {'%', '-', false},
      {'#', '5', true},  {'#', ' ', true},  {'#', 'x', false}, {'#', 0x80, false},
      {'*', ' ', true},  {'*', '!', true},  {'*', '~', true},  {'*', 0x7F, false},
      {'*', 0x80, true},   // А
      {'*', 0xAF, true},   // п
      {'*', 0xB0, true},   // ░
      {'*', 0xB3, true},   // │
      {'*', 0xB4, false},  // ┤
      {'*', 0xDF, false},  // ▀
      {'*', 0xE0, true},   // р
      {'*', 0xEF, true},   // я
      {'*', 0xF0, false},  // Ё
      {'*', 0xF1, false},  // ё
  };
  for (const auto& c : cases) {
    std::string got = type_into(std::string(1, c.mask), {uint16_t(0x1000 | c.ch)});
    EXPECT_EQ(got, std::string(1, c.taken ? char(c.ch) : ' ')) << c.mask << " " << int(c.ch);
  }
  EXPECT_EQ(type_into("#%*", {'1', '2', '3'}), "123") << "each position has its own class";
  EXPECT_EQ(type_into("#%*", {'a', '2'}), "2  ") << "a refused character leaves the cursor where it was";
}

TEST_F(kit_form_test, editing_keys_overwrite_move_and_close_up) {
  struct {
    std::vector<uint16_t> typed;
    const char* text;
  } cases[] = {
      {{}, "      "},
      {{'a', 'b', 'c'}, "abc   "},
      {{'1', '2', '3', '4', '5', '6', '7', '8'}, "123456"},  // a full field takes no more
      {{'a', 'b', 'c', keys::home, 'X'}, "Xbc   "},
      {{'a', 'b', 'c', keys::left, keys::left, 'Y'}, "aYc   "},
      {{'a', keys::right, keys::right, 'b'}, "a  b  "},
      {{'a', 'b', 'c', keys::backspace}, "ab    "},
      {{'a', 'b', 'c', keys::home, keys::del}, "bc    "},
      {{'a', 'b', 'c', keys::left, keys::left, keys::backspace}, "bc    "},
      {{'a', 'b', 'c', keys::home, keys::end, 'd'}, "abcd  "},
      {{keys::backspace, keys::left, keys::del, 'q'}, "q     "},
      {{'1', '2', '3', '4', '5', '6', keys::backspace, '9'}, "123459"},
      {{' ', '7'}, " 7    "},
  };
  for (const auto& c : cases) EXPECT_EQ(type_into("******", c.typed), c.text);
}

TEST_F(kit_form_test, enter_moves_on_and_ends_in_the_last_field_ctrl_enter_ends_anywhere) {
  struct {
    std::vector<uint16_t> typed;
    const char* first;
    const char* second;
    const char* third;
    int keys_left;
  } cases[] = {
      {{'1', keys::enter, '2', keys::enter, '3', keys::enter}, "1 ", "2 ", "3", 0},
      {{'1', keys::ctrl_enter, '2'}, "1 ", "  ", " ", 1},
      {{keys::enter, keys::enter, '3', keys::up, '2', keys::shift_tab, '1', keys::ctrl_enter}, "1 ", "2 ", "3", 0},
      {{keys::tab, keys::down, keys::down, '1', keys::enter, keys::enter, keys::enter}, "1 ", "  ", " ", 0},
      {{keys::esc, '4', keys::esc, keys::ctrl_enter}, "4 ", "  ", " ", 0},  // Esc is switched off
  };
  for (const auto& c : cases) {
    winkit::form f = winkit::begin_form(0x7A, 0x7F);
    char a[3], b[3], d[2];
    winkit::add_field(f, 1, 16, "%%", false, a);
    winkit::add_field(f, 2, 16, "%%", false, b);
    winkit::add_field(f, 3, 16, "%", false, d);
    for (uint16_t k : c.typed) test::script_keys({k});
    EXPECT_EQ(winkit::read_form(f), 0);
    EXPECT_STREQ(a, c.first);
    EXPECT_STREQ(b, c.second);
    EXPECT_STREQ(d, c.third);
    EXPECT_EQ(test::scripted_keys_left(), c.keys_left);
    while (test::scripted_keys_left() > 0) winkit::read_key();
  }
}

TEST_F(kit_form_test, esc_cancels_only_while_the_switch_is_on) {
  winkit::set_escape(true);
  winkit::form f = winkit::begin_form(0x7A, 0x7F);
  char buf[4];
  winkit::add_field(f, 2, 9, "###", false, buf);
  test::script_keys({'1', '2', keys::esc});
  EXPECT_EQ(winkit::read_form(f), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_escape);
  EXPECT_STREQ(buf, "   ") << "a cancelled form leaves its buffers blank";
}

TEST_F(kit_form_test, fields_show_their_state_in_the_two_attributes_and_hidden_ones_show_blanks) {
  winkit::form f = winkit::begin_form(0x7A, 0x7F);
  char pass[7], num[4];
  std::memset(pass, 'x', sizeof pass);
  winkit::add_field(f, 2, 9, "******", true, pass);
  winkit::add_field(f, 4, 9, "###", false, num);
  EXPECT_STREQ(pass, "      ") << "a defined field starts blank";
  EXPECT_EQ(text_at(13, 35, 6), "      ");
  EXPECT_EQ(pc::screen_attr(13, 35), 0x7A);
  EXPECT_EQ(pc::screen_attr(15, 37), 0x7A);
  EXPECT_EQ(pc::screen_attr(13, 41), 0x1B) << "the window around the field";

  std::vector<std::string> seen;
  winkit::define_hot_key(keys::alt_x, [&] {
    seen.push_back(text_at(13, 35, 6) + "|" + text_at(15, 35, 3));
    seen.push_back(std::to_string(pc::screen_attr(13, 35)) + " " + std::to_string(pc::screen_attr(15, 35)));
    seen.push_back(std::to_string(pc::cursor().row) + "," + std::to_string(pc::cursor().col));
    winkit::open_window({12, 30, 14, 60}, border::none, 0x4A, 0x4A);
    winkit::set_window_cursor(1, 1);
    winkit::hide_cursor();
    winkit::close_window();
  });
  winkit::hide_cursor();
  test::script_keys({'s', 'e', 'c', keys::alt_x, keys::enter, '4', '2', keys::alt_x, keys::enter});
  ASSERT_EQ(winkit::read_form(f), 0);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "      |   ") << "typing into a hidden field shows blanks";
  EXPECT_EQ(seen[1], std::to_string(0x7F) + " " + std::to_string(0x7A));
  EXPECT_EQ(seen[2], "13,38") << "the cursor is on the next position";
  EXPECT_EQ(seen[3], "      |42 ");
  EXPECT_EQ(seen[4], std::to_string(0x7A) + " " + std::to_string(0x7F));
  EXPECT_EQ(seen[5], "15,37");
  EXPECT_STREQ(pass, "sec   ");
  EXPECT_STREQ(num, "42 ");
  EXPECT_EQ(pc::screen_attr(15, 35), 0x7A) << "after the form no field is being edited";
  EXPECT_FALSE(pc::cursor().visible()) << "the cursor is hidden again, as before the form";
}

TEST_F(kit_form_test, a_hot_key_inside_a_form_leaves_the_cursor_where_it_was) {
  winkit::form f = winkit::begin_form(0x7A, 0x7F);
  char buf[4];
  winkit::add_field(f, 2, 9, "###", false, buf);
  winkit::define_hot_key(keys::alt_x, [] {
    winkit::open_window({10, 26, 13, 55}, border::none, 0x4A, 0x4A);
    winkit::show_cursor();
    winkit::set_window_cursor(3, 15);
    winkit::hide_cursor();
    winkit::close_window();
  });
  test::script_keys({'1', keys::alt_x, '2'});
  test::run_until_keys_run_out([&] { winkit::read_form(f); });
  EXPECT_EQ(pc::cursor().row, 13);
  EXPECT_EQ(pc::cursor().col, 37);
  EXPECT_TRUE(pc::cursor().visible());
  EXPECT_EQ(text_at(13, 35, 3), "12 ") << "typing goes on in the field after the hot key";
}

// The cursor never stands outside the field: a full field keeps it on its last cell, whether
// the field was filled by typing or reached with End or Right.
TEST_F(kit_form_test, a_full_field_keeps_the_cursor_on_its_last_cell) {
  struct {
    std::vector<uint16_t> keys;
    int col;
  } cases[] = {
      {{'1', '2', '3', '4', '5'}, 40},        // on the sixth position
      {{'1', '2', '3', '4', '5', '6'}, 40},   // full: on the last cell, not after it
      {{'1', '2', '3', '4', '5', '6', '7'}, 40},
      {{'1', '2', '3', '4', '5', '6', keys::home}, 35},
      {{'1', '2', '3', '4', '5', '6', keys::home, keys::end}, 40},
      {{'1', '2', '3', '4', '5', '6', keys::left, keys::right, keys::right}, 40},
  };
  for (const auto& c : cases) {
    winkit::form f = winkit::begin_form(0x7A, 0x7F);
    char pass[7];
    winkit::add_field(f, 2, 9, "******", true, pass);
    int col = -1;
    winkit::define_hot_key(keys::alt_x, [&] { col = pc::cursor().col; });
    for (uint16_t k : c.keys) test::script_keys({k});
    test::script_keys({keys::alt_x, keys::enter});
    ASSERT_EQ(winkit::read_form(f), 0);
    EXPECT_EQ(col, c.col) << c.keys.size() << " keys";
    EXPECT_EQ(pc::cursor().row, 13);
  }
}

TEST_F(kit_form_test, a_field_must_fit_the_window_and_have_a_proper_mask) {
  winkit::form f = winkit::begin_form(0x7A, 0x7F);
  char buf[32];
  EXPECT_EQ(winkit::add_field(f, 2, 19, "######", false, buf), 0) << "ends at the last column";
  EXPECT_EQ(winkit::add_field(f, 2, 20, "######", false, buf), -1);
  EXPECT_EQ(winkit::add_field(f, 5, 0, "#", false, buf), -1);
  EXPECT_EQ(winkit::add_field(f, 0, 0, "", false, buf), -1);
  EXPECT_EQ(winkit::add_field(f, 0, 0, "#x", false, buf), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_bad_argument);
  winkit::form empty = winkit::begin_form(0x7A, 0x7F);
  EXPECT_EQ(winkit::read_form(empty), -1);
}

}  // namespace
