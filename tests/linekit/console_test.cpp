// SPDX-License-Identifier: GPL-2.0-or-later
// The console: byte sequences in, cells and cursor out.
#include <string>
#include <vector>

#include "linekit/console.h"
#include "pc/cp866.h"
#include "pc/power.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace linekit;

struct cells {
  int row, col;
  std::string text;
  int attr = -1;  // -1: not checked
};

struct console_case {
  const char* name;
  std::string input;
  int row, col;  // the cursor afterwards
  std::vector<cells> expect;
  console_window window{0, 0, 23, 79};
  int scroll = scroll_up_at_bottom;
};

const std::string esc = "\x1B";
std::string csi(const std::string& s) { return esc + "[" + s; }
std::string repeat(char c, int n) { return std::string(size_t(n), c); }

class console_test : public test::machine_test {
 protected:
  void start(int video_mode = 3) {
    if (video_mode != 3) {
      pc::power_on(test::virtual_machine(video_mode));
      pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
    }
    console = console_state{};
    console_start();
    // Row 24 stands for the status line: nothing the console does may touch it.
    for (int c = 0; c < 80; ++c) pc::video_cell(24, c) = pc::cell{'#', 0x70};
  }
  void run(const console_case& k) {
    console.window = k.window;
    console.scroll = k.scroll;
    console.attribute = 0x07;
    console_clear();
    console_write(k.input);
  }
  static void check(const console_case& k) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(console_row(), k.row);
    EXPECT_EQ(console_col(), k.col);
    EXPECT_EQ(pc::cursor().row, k.row) << "the BIOS cursor follows the console";
    EXPECT_EQ(pc::cursor().col, k.col);
    for (const auto& e : k.expect) {
      EXPECT_EQ(pc::screen_text(e.row, e.col, int(e.text.size())), e.text) << "at " << e.row << "," << e.col;
      if (e.attr < 0) continue;
      for (int i = 0; i < int(e.text.size()); ++i)
        EXPECT_EQ(pc::screen_attr(e.row, e.col + i), e.attr) << "attribute at " << e.row << "," << e.col + i;
    }
    EXPECT_EQ(pc::screen_text(24, 0, 80), repeat('#', 80)) << "row 24 untouched";
    EXPECT_TRUE(console.escape.stage == escape_stage::idle || console.escape.stage == escape_stage::sequence_done)
        << "not left inside a sequence";
  }
};

const std::vector<console_case> control_cases = {
    {"text", "AB", 0, 2, {{0, 0, "AB  ", 0x07}}},
    {"CR to the left column", "AB\rC", 0, 1, {{0, 0, "CB"}}},
    {"LF to the left column of the next line", "AB\nC", 1, 1, {{0, 0, "AB"}, {1, 0, "C "}}},
    {"BS steps back and blanks", "AB\b", 0, 1, {{0, 0, "A "}}},
    {"BS at the left column does nothing", "\bA", 0, 1, {{0, 0, "A"}}},
    {"TAB to the next multiple of 8", "A\tB\tC", 0, 17, {{0, 0, "A       B       C"}}},
    {"TAB stops at the last column", csi("1;76H") + "\tX", 1, 0, {{0, 75, "    X"}}},
    {"FF clears the window and homes", "AB\nCD\fE", 0, 1, {{0, 0, "E "}, {1, 0, "  "}}},
    {"other control characters are glyphs", std::string("\x01\x00\x7F\xFF\x1A", 5), 0, 5,
     {{0, 0, std::string("\x01\x00\x7F\xFF\x1A", 5)}}},
    {"glyph in the last column wraps at once", repeat('x', 79) + "Y", 1, 0, {{0, 79, "Y"}}},
    {"LF right after the wrap adds no line", repeat('x', 80) + "\nZ", 1, 1, {{1, 0, "Z"}}},
    {"a second LF does", repeat('x', 80) + "\n\nZ", 2, 1, {{1, 0, " "}, {2, 0, "Z"}}},
    {"LF not right after the wrap", repeat('x', 80) + "A\nZ", 2, 1, {{1, 0, "A"}, {2, 0, "Z"}}},
    {"scroll at the bottom", csi("24;1H") + "A\nB", 23, 1, {{22, 0, "A"}, {23, 0, "B"}}},
    {"scrolling the bottom row's last column", "T" + csi("24;80H") + "Q", 23, 0,
     {{22, 79, "Q"}, {23, 0, repeat(' ', 80)}}},
    {"wrap mode: LF at the bottom goes to the top", "T" + csi("24;1H") + "B\nC", 0, 1,
     {{0, 0, "C"}, {23, 0, "B"}},
     {0, 0, 23, 79}, wrap_to_top},
    {"wrap mode: last column of the bottom row", "T" + csi("24;80H") + "Q", 0, 0, {{0, 0, "T"}, {23, 79, "Q"}},
     {0, 0, 23, 79}, wrap_to_top},
};

const std::vector<console_case> cursor_cases = {
    {"H", csi("5;10H") + "X", 4, 10, {{4, 9, "X"}}},
    {"f", csi("5;10f"), 4, 9, {}},
    {"H without parameters homes", "AB" + csi("H"), 0, 0, {}},
    {"H with the row left out", csi(";5H"), 0, 4, {}},
    {"H with zeros", csi("0;0H"), 0, 0, {}},
    {"H clamped to the window", csi("99;99H"), 23, 79, {}},
    {"row 25 lands in row 23", csi("25;1HX"), 23, 1, {{23, 0, "X"}}},
    {"huge parameters", csi("99999999999999;5H"), 23, 4, {}},
    {"A", csi("11;11H") + csi("3A"), 7, 10, {}},
    {"A defaults to 1", csi("11;11H") + csi("A"), 9, 10, {}},
    {"A with 0 moves 1", csi("11;11H") + csi("0A"), 9, 10, {}},
    {"A clamped at the top", csi("11;11H") + csi("99A"), 0, 10, {}},
    {"B", csi("11;11H") + csi("2B"), 12, 10, {}},
    {"B clamped at the bottom", csi("11;11H") + csi("40B"), 23, 10, {}},
    {"C", csi("11;11H") + csi("5C"), 10, 15, {}},
    {"C stops at the last column", csi("11;11H") + csi("99C"), 10, 79, {}},
    {"D", csi("11;11H") + csi("D"), 10, 9, {}},
    {"D stops at the left column", csi("11;11H") + csi("20D"), 10, 0, {}},
    {"s and u", csi("5;5H") + csi("s") + csi("10;10H") + csi("u") + "X", 4, 5, {{4, 4, "X"}}},
    {"7 and 8 keep position and attribute",
     csi("31m") + csi("3;3H") + esc + "7" + csi("0m") + csi("10;10H") + esc + "8X", 2, 3, {{2, 2, "X", 0x04}}},
    {"ESC D moves down", csi("3;3H") + esc + "DX", 3, 3, {{3, 2, "X"}}},
    {"ESC D scrolls at the bottom", "T" + csi("24;3H") + esc + "D", 23, 2, {{0, 0, " "}}},
    {"ESC E to the next line's start", csi("3;3H") + esc + "EX", 3, 1, {{3, 0, "X"}}},
    {"ESC M moves up", csi("3;3H") + esc + "MX", 1, 3, {{1, 2, "X"}}},
    {"ESC M scrolls down at the top", "T" + esc + "M", 0, 1, {{0, 0, " "}, {1, 0, "T"}}},
};

const std::vector<console_case> erase_cases = {
    {"2J clears the window", "AB\nCD" + csi("2J"), 0, 0, {{0, 0, "  "}, {1, 0, "  "}}},
    {"J clears to the end of the window",
     "ABCD\nEFGH\nIJKL" + csi("2;3H") + csi("J"), 1, 2, {{0, 0, "ABCD"}, {1, 0, "EF  "}, {2, 0, "    "}}},
    {"0J is J", "ABCD\nEFGH" + csi("1;3H") + csi("0J"), 0, 2, {{0, 0, "AB  "}, {1, 0, "    "}}},
    {"K clears to the end of the line", "ABCD\nEFGH" + csi("1;2H") + csi("K"), 0, 1, {{0, 0, "A   "}, {1, 0, "EFGH"}}},
    {"erased cells take the current attribute", "AB" + csi("44m") + csi("1;1H") + csi("K"), 0, 0,
     {{0, 0, "  ", 0x17}}},
};

const std::vector<console_case> unrecognised_cases = {
    {"unknown final: ESC and final as glyphs", "A" + csi("5X") + "B", 0, 4, {{0, 0, "A\x1BXB"}}},
    {"unknown ESC sequence", esc + "Zq", 0, 3, {{0, 0, "\x1BZq"}}},
    {"1J is not in the subset", "AB" + csi("1J"), 0, 4, {{0, 0, "AB\x1BJ"}}},
    {"2K is not in the subset", csi("2K"), 0, 2, {{0, 0, "\x1BK"}}},
    {"a private marker ends the sequence", csi("?25h"), 0, 5, {{0, 0, "\x1B?25h"}}},
    {"a control character ends it too", csi("1\r"), 0, 2, {{0, 0, "\x1B\r"}}},
    {"ESC ESC", esc + esc + "A", 0, 3, {{0, 0, "\x1B\x1B" "A"}}},
    {"the glyphs wrap like any other", csi("1;80H") + csi("Q"), 1, 1, {{0, 79, "\x1B"}, {1, 0, "Q"}}},
};

const std::vector<console_case> window_cases = {
    {"positions are clamped to a smaller window", csi("1;1H") + "X", 3, 10, {{3, 9, "X"}}, {3, 9, 17, 70}},
    {"text wraps inside the window", csi("4;71H") + "AB", 4, 10, {{3, 70, "A"}, {4, 9, "B"}, {4, 8, " "}},
     {3, 9, 17, 70}},
    {"CR goes to the window's left column", csi("5;30H") + "A\rB", 4, 10, {{4, 9, "B"}}, {3, 9, 17, 70}},
    {"scrolling moves only the window's cells", "T" + csi("18;10H") + "\n", 17, 9, {{3, 9, " "}, {2, 9, " "}},
     {3, 9, 17, 70}},
    {"forward movement stops at the window's edge", csi("11;40H") + csi("33C") + "|", 11, 9, {{10, 70, "|"}},
     {3, 9, 17, 70}},
};

TEST_F(console_test, control_characters) {
  start();
  for (const auto& k : control_cases) {
    run(k);
    check(k);
  }
}

TEST_F(console_test, cursor_sequences) {
  start();
  for (const auto& k : cursor_cases) {
    run(k);
    check(k);
  }
}

TEST_F(console_test, erase_sequences) {
  start();
  for (const auto& k : erase_cases) {
    run(k);
    check(k);
  }
}

TEST_F(console_test, unrecognised_sequences) {
  start();
  for (const auto& k : unrecognised_cases) {
    run(k);
    check(k);
  }
}

TEST_F(console_test, window_clamping) {
  start();
  for (const auto& k : window_cases) {
    run(k);
    check(k);
  }
}

TEST_F(console_test, bel_sounds_the_speaker_and_writes_nothing) {
  start();
  console_clear();
  int before = pc::beep_count();
  console_write("A\aB");
  EXPECT_EQ(pc::beep_count(), before + 1);
  EXPECT_EQ(pc::screen_text(0, 0, 3), "AB ");
}

struct sgr_case {
  std::string params;
  uint8_t from, colour, mono;
};

TEST_F(console_test, sgr_on_colour_and_monochrome) {
  const std::vector<sgr_case> cases = {
      {"0", 0x4E, 0x07, 0x07},      {"", 0x4E, 0x07, 0x07},     {"1", 0x07, 0x0F, 0x0F},
      {"4", 0x07, 0x07, 0x01},      {"1;4", 0x07, 0x0F, 0x09},  {"5", 0x07, 0x87, 0x87},
      {"7", 0x1E, 0x69, 0x78},      {"7", 0x07, 0x70, 0x70},    {"8", 0x47, 0x44, 0x44},
      {"8", 0x07, 0x00, 0x00},
      {"31", 0x07, 0x04, 0x07},     {"1;31", 0x07, 0x0C, 0x0F}, {"32", 0x0F, 0x0A, 0x0F},
      {"34", 0x07, 0x01, 0x07},     {"33", 0x00, 0x06, 0x00},   {"44", 0x07, 0x17, 0x07},
      {"47;30", 0x07, 0x70, 0x07},  {"41", 0x8F, 0xCF, 0x8F},   {"0;1;37;40", 0x33, 0x0F, 0x0F},
      {"0;36", 0x0F, 0x03, 0x07},   {"22;38;90", 0x07, 0x07, 0x07},
      // Only eight parameters count: the ninth (31) is ignored; the eighth is not.
      {"1;1;1;1;1;1;1;1;31", 0x07, 0x0F, 0x0F}, {"0;0;0;0;0;0;0;31", 0x07, 0x04, 0x07},
  };
  for (int mode : {3, 7}) {
    start(mode);
    for (const auto& k : cases) {
      console.attribute = k.from;
      console_write(csi(k.params + "m"));
      uint8_t want = mode == 3 ? k.colour : k.mono;
      EXPECT_EQ(console.attribute, want) << "ESC[" << k.params << "m from " << int(k.from) << " in mode " << mode;
    }
  }
}

TEST_F(console_test, glyphs_take_the_current_attribute) {
  start();
  console_clear();
  console_write(csi("1;33;44m") + "Y" + csi("0m") + "N");
  EXPECT_EQ(pc::screen_attr(0, 0), 0x1E);
  EXPECT_EQ(pc::screen_attr(0, 1), 0x07);
}

TEST_F(console_test, escape_state_spans_calls) {
  start();
  console_clear();
  console_put(0x1B);
  EXPECT_EQ(console.escape.stage, escape_stage::after_esc);
  console_put('[');
  console_put('5');
  EXPECT_EQ(console.escape.stage, escape_stage::in_csi);
  console_put(';');
  console_put('7');
  EXPECT_FALSE(console.escape.idle());
  console_put('H');
  EXPECT_EQ(console.escape.stage, escape_stage::sequence_done) << "until the next character";
  EXPECT_FALSE(console.escape.idle());
  console_put(' ');
  EXPECT_TRUE(console.escape.idle());
  EXPECT_EQ(console_row(), 4);
  EXPECT_EQ(console_col(), 7);
  EXPECT_EQ(pc::screen_text(4, 0, 7), "       ") << "nothing of the sequence is shown";
}

TEST_F(console_test, a_saved_escape_state_can_be_put_back) {
  start();
  console_clear();
  console_write(esc + "[3");
  escape_state saved = console.escape;
  console.escape = escape_state{};
  console_write("ok");
  console.escape = saved;
  console_write(";4H*");
  EXPECT_EQ(pc::screen_text(0, 0, 2), "ok");
  EXPECT_EQ(pc::screen_text(2, 3, 1), "*");
}

TEST_F(console_test, put_at_and_goto_use_screen_positions_clamped_to_the_window) {
  start();
  console.window = {0, 0, 23, 79};
  console_clear();
  console_put_at(9, 31, 'X');
  EXPECT_EQ(pc::screen_text(9, 31, 1), "X");
  EXPECT_EQ(console_col(), 32);
  console_goto(24, 90);
  EXPECT_EQ(console_row(), 23);
  EXPECT_EQ(console_col(), 79);
  console_put_at(30, 5, 'Y');
  EXPECT_EQ(pc::screen_text(23, 5, 1), "Y");
}

TEST_F(console_test, a_window_set_out_of_range_is_brought_back) {
  start();
  console.window = {-5, 70, 40, 200};
  console_write("AB");
  EXPECT_EQ(console.window, (console_window{0, 70, 24, 79}));
  console.window = {20, 10, 5, 3};  // inverted
  console_write("C");
  EXPECT_LE(console.window.top, console.window.bottom);
  EXPECT_LE(console.window.left, console.window.right);
}

TEST_F(console_test, screen_print_and_fill_leave_the_console_alone) {
  start();
  console.window = {0, 0, 23, 79};
  console.attribute = 0x1E;
  console_clear();
  console_write(csi("3;4H") + esc + "[1");  // inside a sequence
  escape_state esc_before = console.escape;
  pc::bios_set_cursor_shape(6, 7);

  screen_fill(24, 0, 0xB2, 0x03, 80, fill_horizontal);
  screen_print(24, 60, 0x0A, "COM1");
  screen_print(24, 78, 0x0A, "LONG");  // cut off at the row's end
  screen_fill(10, 40, '|', 0x09, 30, fill_vertical);  // runs off the bottom

  EXPECT_EQ(pc::screen_text(24, 58, 22), "\xB2\xB2" "COM1" + repeat('\xB2', 14) + "LO");
  EXPECT_EQ(pc::screen_attr(24, 0), 0x03);
  EXPECT_EQ(pc::screen_attr(24, 60), 0x0A);
  EXPECT_EQ(pc::screen_text(10, 40, 1), "|");
  EXPECT_EQ(pc::screen_text(24, 40, 1), "|");
  EXPECT_EQ(console_row(), 2);
  EXPECT_EQ(console_col(), 3);
  EXPECT_EQ(console.attribute, 0x1E);
  EXPECT_EQ(console.escape, esc_before);
  EXPECT_EQ(pc::cursor().shape_start, 6);
}

TEST_F(console_test, save_and_restore_a_rectangle_with_the_cursor) {
  start();
  console_clear();
  console_write("0123456789\n0123456789\n0123456789");
  console_goto(5, 6);
  pc::bios_set_cursor_shape(6, 7);
  std::vector<uint8_t> area(screen_save_size(2, 4));
  screen_save(1, 2, 2, 4, area.data());

  screen_fill(1, 0, '*', 0x4F, 10, fill_horizontal);
  screen_fill(2, 0, '*', 0x4F, 10, fill_horizontal);
  console_goto(20, 20);
  pc::bios_set_cursor_shape(0x20, 0);

  screen_restore(area.data());
  EXPECT_EQ(pc::screen_text(1, 0, 10), "**2345****");
  EXPECT_EQ(pc::screen_text(2, 0, 10), "**2345****");
  EXPECT_EQ(pc::screen_attr(1, 2), 0x07);
  EXPECT_EQ(console_row(), 5);
  EXPECT_EQ(console_col(), 6);
  EXPECT_EQ(pc::cursor().row, 5);
  EXPECT_EQ(pc::cursor().shape_start, 6);
  EXPECT_EQ(pc::cursor().shape_end, 7);
}

TEST_F(console_test, a_rectangle_partly_off_the_screen_is_clipped) {
  start();
  console_clear();
  screen_fill(24, 75, 'E', 0x07, 5, fill_horizontal);
  std::vector<uint8_t> area(screen_save_size(5, 10));
  screen_save(22, 75, 5, 10, area.data());
  screen_fill(24, 75, '-', 0x07, 5, fill_horizontal);
  screen_restore(area.data());
  EXPECT_EQ(pc::screen_text(24, 75, 5), "EEEEE");
}

// The terminal's help text: a 62-column window in wrap mode, every row's right-hand border in the
// last column, an LF after each, forward movements that run into the edge.
TEST_F(console_test, help_text_renders_as_drawn) {
  start();
  static constexpr auto l1 = pc::cp866(
      "\x1B[1;1H\x1B[0;1;37;40m┌────── \x1B[31mTerm HELP  [F1] \x1B[37m─────────────────────────────────────┐\n");
  static constexpr auto l2 = pc::cp866("│\x1B[60C│\n");
  static constexpr auto l3 = pc::cp866(
      "│  \x1B[0;32mALT-C:  \x1B[36mClear the screen\x1B[8C\x1B[32mPGUP :  \x1B[36mChanel Up         \x1B[1;37m│\n");
  static constexpr auto l8 = pc::cp866(
      "│  \x1B[0;32mALT-P:  \x1B[36mChange parameters       \x1B[32mALT-N:  \x1B[36mChange chanel\x1B[33C\x1B[1;37m│\n");
  static constexpr auto l10 = pc::cp866("├────────────────────────────────────────────────────────────┤\n");
  static constexpr auto l12 = pc::cp866("└────────────────────────────────────────────────────────────┘\x1B[0;36m");
  const std::string_view lines[] = {l1, l2, l3, l8, l10, l12};
  console.window = {3, 9, 8, 70};
  console.scroll = wrap_to_top;
  console.attribute = 0x07;
  console_clear();
  for (auto l : lines) console_write(l);

  const std::string rendered[] = {
      pc::cp866("┌────── Term HELP  [F1] ─────────────────────────────────────┐").c_str(),
      pc::cp866("│                                                            │").c_str(),
      pc::cp866("│  ALT-C:  Clear the screen        PGUP :  Chanel Up         │").c_str(),
      pc::cp866("│  ALT-P:  Change parameters       ALT-N:  Change chanel     │").c_str(),
      pc::cp866("├────────────────────────────────────────────────────────────┤").c_str(),
      pc::cp866("└────────────────────────────────────────────────────────────┘").c_str(),
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pc::screen_text(3 + i, 9, 62), rendered[i]) << "help row " << i;
  EXPECT_EQ(pc::screen_attr(3, 9), 0x0F) << "frame bright white";
  EXPECT_EQ(pc::screen_attr(3, 17), 0x0C) << "title light red";
  EXPECT_EQ(pc::screen_attr(5, 12), 0x02) << "key names green";
  EXPECT_EQ(pc::screen_attr(5, 21), 0x03) << "descriptions cyan";
  EXPECT_EQ(pc::screen_attr(5, 70), 0x0F) << "right border bright white";
  EXPECT_EQ(console.attribute, 0x03) << "the last text leaves cyan on black";
  EXPECT_EQ(pc::screen_text(2, 9, 62), repeat(' ', 62)) << "nothing above the window";
  EXPECT_EQ(pc::screen_text(9, 9, 62), repeat(' ', 62)) << "nothing below it";
}

}  // namespace
