// SPDX-License-Identifier: GPL-2.0-or-later
// The F1 help: its picture and colours as the console draws them, what it puts back, and the key
// that closes it.
#include "pc/cp866.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;
using test::key_of;

constexpr auto picture_0 = pc::cp866("┌────── Term HELP  [F1] ─────────────────────────────────────┐");
constexpr auto picture_1 = pc::cp866("│                                                            │");
constexpr auto picture_2 = pc::cp866("│  ALT-C:  Clear the screen        PGUP :  Chanel Up         │");
constexpr auto picture_3 = pc::cp866("│  ALT-D:  Dial a number           PGDN :  Chanel Down       │");
constexpr auto picture_4 = pc::cp866("│  ALT-E:  Toggle echo               F2 :  Toggle log file   │");
constexpr auto picture_5 = pc::cp866("│  ALT-H:  Hang Up                   F9 :  Nothing Now       │");
constexpr auto picture_6 = pc::cp866("│  ALT-L:  Toggle line feeds        F10 :  Nothing Now       │");
constexpr auto picture_7 = pc::cp866("│  ALT-P:  Change parameters       ALT-N:  Change chanel     │");
constexpr auto picture_8 = pc::cp866("│  ALT-S:  Send commands from file ALT-X:  Exit to DOS       │");
constexpr auto picture_9 = pc::cp866("├────────────────────────────────────────────────────────────┤");
constexpr auto picture_10 = pc::cp866("│                                               KVD Rimbal   │");
constexpr auto picture_11 = pc::cp866("└────────────────────────────────────────────────────────────┘");
const std::string_view picture[] = {picture_0, picture_1, picture_2, picture_3, picture_4,  picture_5,
                                    picture_6, picture_7, picture_8, picture_9, picture_10, picture_11};

constexpr int help_top = 3, help_left = 9, help_bottom = 17, help_right = 70, help_width = 62;
constexpr uint8_t under_attr = 0x1E;   // what the terminal showed
constexpr uint8_t clear_attr = 0x4E;   // the console's attribute when F1 was pressed
constexpr uint8_t white = 0x0F, light_red = 0x0C, green = 0x02, cyan = 0x03, grey = 0x07;

class help_test : public command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    // Every terminal cell distinct enough to see what was covered and what came back.
    for (int r = 0; r <= term::terminal_bottom; ++r)
      linekit::screen_fill(r, 0, uint8_t('a' + r), under_attr, pc::screen_cols, linekit::fill_horizontal);
    linekit::console_goto(20, 5);
    linekit::console.attribute = clear_attr;
  }
  // Shows the help by F1, looks at it, and closes it with `closing`.
  test::screen_shot help_closed_by(uint16_t closing) {
    test::screen_shot shot;
    shot_at_ms(1, shot);
    at_ms(1, [this] {
      window_in_help = linekit::console.window;
      scroll_in_help = linekit::console.scroll;
    });
    keys_at_ms(2, {closing});
    term::handle_key(term::key_f1);
    EXPECT_TRUE(shot.taken);
    return shot;
  }
  linekit::console_window window_in_help;
  int scroll_in_help = -1;
};

TEST_F(help_test, the_help_is_drawn_in_its_window_over_the_terminal) {
  const test::screen_shot shot = help_closed_by(key_of('q'));
  EXPECT_EQ(window_in_help, (linekit::console_window{help_top, help_left, help_bottom, help_right}));
  EXPECT_EQ(scroll_in_help, linekit::wrap_to_top);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(shot.text(help_top + i, help_left, help_width), picture[i]) << "help row " << i;
  for (int r = help_top + 12; r <= help_bottom; ++r)
    for (int c = help_left; c <= help_right; ++c) {
      EXPECT_EQ(shot.ch(r, c), ' ');
      EXPECT_EQ(shot.attr(r, c), clear_attr) << "cleared with the console's attribute";
    }
  for (int r = help_top; r <= help_bottom; ++r) {
    EXPECT_EQ(shot.ch(r, help_left - 1), 'a' + r) << "left of the window";
    EXPECT_EQ(shot.ch(r, help_right + 1), 'a' + r) << "right of the window";
  }
  EXPECT_EQ(shot.ch(help_top - 1, help_left), 'a' + help_top - 1);
  EXPECT_EQ(shot.ch(help_bottom + 1, help_left), 'a' + help_bottom + 1);
}

TEST_F(help_test, every_cell_has_its_colour) {
  const test::screen_shot shot = help_closed_by(key_of('q'));
  struct run {
    int help_row, first_col, count;
    uint8_t attr;
  };
  // Columns inside the help window (0-61); skipped cells keep the clearing attribute.
  const run runs[] = {
      {0, 0, 8, white},        {0, 8, 16, light_red},  {0, 24, 38, white},
      {1, 0, 1, white},        {1, 1, 60, clear_attr}, {1, 61, 1, white},
      {2, 0, 3, white},        {2, 3, 8, green},       {2, 11, 16, cyan},      {2, 27, 8, clear_attr},
      {2, 35, 8, green},       {2, 43, 18, cyan},      {2, 61, 1, white},
      {3, 3, 8, green},        {3, 11, 13, cyan},      {3, 24, 11, clear_attr}, {3, 35, 8, green},
      {4, 11, 11, cyan},       {4, 22, 15, clear_attr}, {4, 37, 6, green},     {4, 43, 18, cyan},
      {5, 11, 7, cyan},        {5, 18, 19, clear_attr}, {5, 37, 6, green},
      {6, 11, 17, cyan},       {6, 28, 8, clear_attr}, {6, 36, 7, green},      {6, 43, 18, cyan},
      // The 33-column move runs into the right edge: the cells it skipped, then the border.
      {7, 0, 3, white},        {7, 3, 8, green},       {7, 11, 24, cyan},      {7, 35, 8, green},
      {7, 43, 13, cyan},       {7, 56, 5, clear_attr}, {7, 61, 1, white},
      {8, 3, 8, green},        {8, 11, 24, cyan},      {8, 35, 8, green},      {8, 43, 11, cyan},
      {8, 54, 7, clear_attr},  {8, 61, 1, white},
      {9, 0, 62, white},
      {10, 0, 3, white},       {10, 3, 58, grey},      {10, 61, 1, white},
      {11, 0, 62, white},
  };
  for (const auto& r : runs)
    for (int c = r.first_col; c < r.first_col + r.count; ++c)
      EXPECT_EQ(shot.attr(help_top + r.help_row, help_left + c), r.attr) << "help row " << r.help_row << " column " << c;
}

// The help takes no typing: no cursor stands below its frame while it waits, and the cursor
// comes back where it was, as it was.
TEST_F(help_test, the_cursor_is_hidden_while_the_help_waits_and_comes_back) {
  pc::bios_set_cursor_shape(0x06, 0x07);
  const test::screen_shot shot = help_closed_by(key_of('q'));
  EXPECT_FALSE(shot.cursor.visible()) << "at " << shot.cursor.row << "," << shot.cursor.col;
  const test::screen_shot after = test::take_screen();
  EXPECT_TRUE(after.cursor.visible());
  EXPECT_EQ(after.cursor.row, 20);
  EXPECT_EQ(after.cursor.col, 5);
  EXPECT_EQ(after.cursor.shape_start, 0x06);
  EXPECT_EQ(after.cursor.shape_end, 0x07);
}

TEST_F(help_test, closing_puts_the_terminal_back_and_leaves_cyan_in_force) {
  linekit::console.escape.stage = linekit::escape_stage::in_csi;
  linekit::console.escape.count = 1;
  linekit::console.escape.params[0] = 5;
  const linekit::escape_state escape = linekit::console.escape;
  pc::bios_set_cursor_shape(0x20, 0x07);
  const test::screen_shot before = test::take_screen();

  help_closed_by(key_of('q'));
  const test::screen_shot after = test::take_screen();
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.cursor.row, 20);
  EXPECT_EQ(after.cursor.col, 5);
  EXPECT_EQ(after.cursor.shape_start, 0x20);
  EXPECT_EQ(linekit::console.attribute, 0x03) << "the last help line's colour stays";
  EXPECT_EQ(linekit::console.escape, escape);
  EXPECT_EQ(linekit::console.window, (linekit::console_window{0, 0, 23, 79}));
  EXPECT_EQ(linekit::console.scroll, linekit::scroll_up_at_bottom);
  drain(50);
  EXPECT_EQ(sent(), "") << "the letter that closed the help is not sent";
}

TEST_F(help_test, show_help_returns_the_closing_key) {
  keys_at_ms(1, {term::key_alt_h});
  EXPECT_EQ(term::show_help(), term::key_alt_h);
}

TEST_F(help_test, the_key_that_closes_it_is_taken_as_pressed_then) {
  // F1 then Alt-D: the dial prompt opens at once and dials what is typed into it.
  test::screen_shot prompt;
  keys_at_ms(1, {term::key_alt_d});
  shot_at_ms(2, prompt);
  keys_at_ms(3, {key_of('1'), test::key_enter});
  term::handle_key(term::key_f1);
  drain(100);
  EXPECT_EQ(sent(), "ATDT1\r");
  EXPECT_EQ(prompt.text(11, 20, 16), "Enter number :->");
  EXPECT_EQ(prompt.ch(help_top, help_left), 'a' + help_top) << "the help had gone";

  // F1 then F1: the help closes and nothing else happens.
  com1->sent_bytes.clear();
  const test::screen_shot before = test::take_screen();
  keys_at_ms(1, {term::key_f1});
  term::handle_key(term::key_f1);
  EXPECT_EQ(test::take_screen().cells, before.cells);
  EXPECT_EQ(test::scripted_keys_left(), 0);
  drain(50);
  EXPECT_EQ(sent(), "");
}

TEST_F(help_test, without_a_save_area_the_help_stays_in_the_terminal_window) {
  pc::fail_allocations_after(0);
  const test::screen_shot shot = help_closed_by(key_of('q'));
  const test::screen_shot after = test::take_screen();
  for (const auto* s : {&shot, &after}) {
    EXPECT_EQ(s->text(0, 0, help_width), picture[0]) << "from the window's top-left";
    EXPECT_EQ(s->text(11, 0, help_width), picture[11]);
    EXPECT_EQ(s->text(1, 1, 60), std::string(60, 'b')) << "not cleared first";
    EXPECT_EQ(s->ch(0, help_width), 'a') << "the rest of the row as it was";
    EXPECT_EQ(s->ch(12, 0), 'a' + 12);
  }
  EXPECT_EQ(linekit::console.window, (linekit::console_window{0, 0, 23, 79}));
  EXPECT_EQ(linekit::console.scroll, linekit::scroll_up_at_bottom);
  EXPECT_TRUE(linekit::console.escape.idle());
}

}  // namespace
