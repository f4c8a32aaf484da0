// SPDX-License-Identifier: GPL-2.0-or-later
// The prompt box: where each box of the program goes, how it looks, the key rules of its
// answer, and everything it puts back.
#include <cstring>

#include "term/prompt_box.h"
#include "term/texts.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;
using test::key_of;

constexpr uint8_t frame_attr = 0x09, text_attr = 0x0C, input_attr = 0x07;

class prompt_test : public command_test {
 protected:
  // The box for text and max as it stands while waiting for its first key, closed by Esc.
  test::screen_shot box_of(std::string_view text, int max) {
    test::screen_shot shot;
    shot_at_ms(1, shot);
    keys_at_ms(2, {term::key_esc});
    char answer[32];
    EXPECT_EQ(term::prompt_box(answer, text, max), term::prompt_esc);
    EXPECT_TRUE(shot.taken);
    return shot;
  }
};

TEST_F(prompt_test, each_box_of_the_program_has_its_place) {
  struct box_case {
    std::string_view text;
    int max;
    int width, left, text_col, answer_col;
  };
  const box_case boxes[] = {
      {term::texts::exit_prompt, 1, 18, 31, 34, 46},
      {term::texts::number_prompt, 24, 46, 17, 20, 37},
      {term::texts::params_prompt, 10, 49, 15, 18, 52},
      {term::texts::channel_prompt, 10, 31, 24, 27, 43},
      {term::texts::invalid_params_message, 0, 50, 15, 18, 63},
      {term::texts::no_response_message, 0, 55, 12, 15, 65},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(std::string(b.text));
    const term::prompt_geometry g = term::prompt_box_geometry(b.text, b.max);
    EXPECT_EQ(g.width, b.width);
    EXPECT_EQ(g.top, 9);
    EXPECT_EQ(g.left, b.left);
    EXPECT_EQ(g.text_col, b.text_col);
    EXPECT_EQ(g.answer_col, b.answer_col);

    const int beeps = pc::beep_count();
    const test::screen_shot s = box_of(b.text, b.max);
    const int right = b.left + b.width - 1;
    EXPECT_EQ(s.ch(9, b.left), 0xC9);
    EXPECT_EQ(s.ch(9, right), 0xBB);
    EXPECT_EQ(s.ch(13, b.left), 0xC8);
    EXPECT_EQ(s.ch(13, right), 0xBC);
    for (int c = b.left + 1; c < right; ++c) {
      EXPECT_EQ(s.ch(9, c), 0xCD);
      EXPECT_EQ(s.ch(13, c), 0xCD);
    }
    for (int r = 9; r <= 13; ++r) {
      for (int c : {b.left, right}) {
        EXPECT_EQ(s.attr(r, c), frame_attr) << r << "," << c;
        if (r > 9 && r < 13) {
          EXPECT_EQ(s.ch(r, c), 0xBA);
        }
      }
      EXPECT_NE(s.ch(r, b.left - 1), 0xCD) << "nothing left of the box";
      EXPECT_NE(s.ch(r, right + 1), 0xCD) << "nothing right of the box";
    }
    // The text without its bell, then blanks to the frame.
    std::string shown(b.text.substr(0, b.text.find('\a')));
    EXPECT_EQ(s.text(11, b.text_col, int(shown.size())), shown);
    for (int c = b.text_col; c < b.text_col + int(shown.size()); ++c) EXPECT_EQ(s.attr(11, c), text_attr);
    for (int r = 10; r <= 12; ++r)
      for (int c = b.left + 1; c < right; ++c) {
        if (r == 11 && c >= b.text_col && c < b.text_col + int(shown.size())) continue;
        EXPECT_EQ(s.ch(r, c), ' ') << r << "," << c;
        EXPECT_EQ(s.attr(r, c), input_attr) << r << "," << c;
      }
    EXPECT_EQ(s.cursor.row, 11);
    EXPECT_EQ(s.cursor.col, b.answer_col);
    const bool bell = b.text.back() == '\a';
    EXPECT_EQ(pc::beep_count() - beeps, bell ? 1 : 0) << "a message's bell sounds when it is written";
  }
}

TEST_F(prompt_test, the_top_row_follows_the_window) {
  linekit::console.window.bottom = 17;
  EXPECT_EQ(term::prompt_box_geometry("x", 1).top, 6);
  linekit::console.window.bottom = 24;
  EXPECT_EQ(term::prompt_box_geometry("x", 1).top, 9);
}

TEST_F(prompt_test, the_key_rules) {
  constexpr uint16_t alt_x = 0x2D00, tab = 0x0F09, cyrillic_a = 0x2180, del_char = 0x537F, ctrl_a = 0x1E01;
  struct key_case {
    const char* name;
    int max;
    std::vector<uint16_t> keys;
    int result;
    std::string answer;
    int bells;
  };
  const key_case cases[] = {
      {"Enter alone", 1, {test::key_enter}, term::prompt_empty, "", 0},
      {"Esc alone", 1, {term::key_esc}, term::prompt_esc, "", 0},
      {"an answer", 1, {key_of('y'), test::key_enter}, term::prompt_typed, "y", 0},
      {"Esc after typing", 10, {key_of('a'), term::key_esc}, term::prompt_esc, "a", 0},
      {"past the limit", 1, {key_of('a'), key_of('b'), test::key_enter}, term::prompt_typed, "a", 1},
      {"Backspace on nothing", 1, {test::key_backspace, test::key_enter}, term::prompt_empty, "", 0},
      {"Backspace to nothing", 1, {key_of('a'), test::key_backspace, test::key_enter}, term::prompt_empty, "", 0},
      {"Backspace then more", 10,
       {key_of('a'), key_of('b'), test::key_backspace, key_of('c'), test::key_enter}, term::prompt_typed, "ac", 0},
      {"a full answer", 3,
       {key_of('0'), key_of('0'), key_of('7'), key_of('8'), test::key_enter}, term::prompt_typed, "007", 1},
      {"blank and tilde", 2, {key_of(' '), key_of('~'), test::key_enter}, term::prompt_typed, " ~", 0},
      {"not printable", 10, {alt_x, tab, cyrillic_a, del_char, ctrl_a, test::key_enter}, term::prompt_empty, "", 5},
      {"a message takes nothing", 0, {key_of('a'), key_of(' '), test::key_enter}, term::prompt_empty, "", 2},
      {"a message closed by Esc", 0, {term::key_esc}, term::prompt_esc, "", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (uint16_t key : k.keys) test::script_keys({key});
    char answer[16];
    std::memset(answer, 'Z', sizeof answer);
    const int beeps = pc::beep_count();
    EXPECT_EQ(term::prompt_box(answer, "Ask", k.max), k.result);
    EXPECT_EQ(std::string(answer), k.answer);
    EXPECT_EQ(pc::beep_count() - beeps, k.bells);
    EXPECT_EQ(test::scripted_keys_left(), 0);
  }
}

TEST_F(prompt_test, the_answer_is_shown_as_typed) {
  const term::prompt_geometry g = term::prompt_box_geometry("Ask", 10);
  test::screen_shot shot;
  keys_at_ms(1, {key_of('a'), key_of('b'), key_of('c'), test::key_backspace});
  shot_at_ms(10, shot);
  keys_at_ms(11, {test::key_enter});
  char answer[11];
  EXPECT_EQ(term::prompt_box(answer, "Ask", 10), term::prompt_typed);
  EXPECT_STREQ(answer, "ab");
  EXPECT_EQ(shot.text(11, g.answer_col, 3), "ab ");
  for (int c = g.answer_col; c < g.answer_col + 3; ++c) EXPECT_EQ(shot.attr(11, c), input_attr);
  EXPECT_EQ(shot.cursor.col, g.answer_col + 2);
}

TEST_F(prompt_test, everything_is_put_back) {
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c) pc::video_cell(r, c) = pc::cell{uint8_t(r * 7 + c), uint8_t(0x10 + r)};
  linekit::console_goto(20, 70);
  pc::bios_set_cursor_shape(0x20, 0x0F);
  linekit::console.attribute = 0x5A;
  linekit::console.escape.stage = linekit::escape_stage::in_csi;
  linekit::console.escape.count = 2;
  linekit::console.escape.params[0] = 12;
  linekit::console.escape.params[1] = 3;
  const linekit::escape_state escape = linekit::console.escape;
  const test::screen_shot before = test::take_screen();

  type("y");
  keys({test::key_enter});
  char answer[2];
  EXPECT_EQ(term::prompt_box(answer, term::texts::exit_prompt, 1), term::prompt_typed);
  const test::screen_shot after = test::take_screen();
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.cursor.row, 20);
  EXPECT_EQ(after.cursor.col, 70);
  EXPECT_EQ(after.cursor.shape_start, 0x20);
  EXPECT_EQ(after.cursor.shape_end, 0x0F);
  EXPECT_EQ(linekit::console.attribute, 0x5A);
  EXPECT_EQ(linekit::console.escape, escape);
  // The console goes on where it was: the sequence it was in is finished by what comes next.
  linekit::console_write("H");
  EXPECT_EQ(linekit::console_row(), 11);
  EXPECT_EQ(linekit::console_col(), 2);
}

TEST_F(prompt_test, without_a_save_area_it_is_as_if_esc_was_pressed) {
  const test::screen_shot before = test::take_screen();
  type("y");
  keys({test::key_enter});
  pc::fail_allocations_after(0);
  char answer[2] = {'x', 'x'};
  EXPECT_EQ(term::prompt_box(answer, term::texts::exit_prompt, 1), term::prompt_esc);
  EXPECT_STREQ(answer, "");
  EXPECT_EQ(test::take_screen().cells, before.cells) << "nothing shown";
  EXPECT_EQ(test::scripted_keys_left(), 2) << "no key taken";
}

}  // namespace
