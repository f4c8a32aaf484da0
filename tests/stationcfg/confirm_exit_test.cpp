// SPDX-License-Identifier: GPL-2.0-or-later
// The exit question: its answers, the keys it ignores, the hot key while it is up, the way back
// to where Alt-X was pressed, and the DOS screen and cursor after Y.
#include <cstring>
#include <vector>

#include "stationcfg/texts.h"
#include "tests/stationcfg/console_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
using test::run_console;
namespace keys = winkit::keys;

class confirm_exit_test : public test::console_test {
 protected:
  // A recognisable DOS screen and cursor before the console starts.
  void SetUp() override {
    console_test::SetUp();
    dos_screen();
  }
  static void dos_screen() {
    for (int r = 0; r < pc::screen_rows; ++r)
      for (int c = 0; c < pc::screen_cols; ++c) pc::video_cell(r, c) = {uint8_t('a' + (r + c) % 26), 0x07};
    pc::bios_set_cursor(7, 9);
  }
  static std::vector<pc::cell> screen_cells() {
    return std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
  }
  static bool question_shown() { return pc::screen_text(11, 29, 25) == cp(stationcfg::texts::exit_question); }
};

TEST_F(confirm_exit_test, answers_and_ignored_keys) {
  struct {
    const char* what;
    std::vector<uint16_t> keys;
    int result;  // exit code, or -1: still running
    bool question;
  } cases[] = {
      {"Enter means Y", {keys::alt_x, keys::enter}, 0, false},
      {"y", {keys::alt_x, 'y'}, 0, false},
      {"Y", {keys::alt_x, 'Y'}, 0, false},
      {"n", {keys::alt_x, 'n'}, -1, false},
      {"N", {keys::alt_x, 'N'}, -1, false},
      {"other keys are ignored",
       {keys::alt_x, keys::esc, 'x', 'q', '1', ' ', keys::down, keys::ctrl_enter, test::key_of("н"), keys::tab},
       -1, true},
      {"then an answer", {keys::alt_x, keys::esc, 'x', keys::up, 'y'}, 0, false},
      {"Alt-X while the question is up", {keys::alt_x, keys::alt_x, keys::alt_x, 'n'}, -1, false},
      {"the hot key works again after N", {keys::alt_x, 'n', keys::alt_x}, -1, true},
      {"and ends the program", {keys::alt_x, 'n', keys::alt_x, 'y'}, 0, false},
      {"\"Выход\" asks the same", {keys::left, keys::enter, keys::enter}, -1, true},
      {"and ends the same", {keys::left, keys::enter, keys::enter, keys::enter}, 0, false},
      {"and returns to the bar", {keys::left, keys::enter, keys::enter, 'n'}, -1, false},
  };
  for (const auto& c : cases) {
    test::restart_machine();
    dos_screen();
    for (uint16_t k : c.keys) test::script_keys({k});
    EXPECT_EQ(run_console(), c.result) << c.what;
    EXPECT_EQ(test::scripted_keys_left(), 0) << c.what;
    if (c.result == -1) {
      EXPECT_EQ(question_shown(), c.question) << c.what;
    }
  }
}

TEST_F(confirm_exit_test, keys_typed_before_the_question_are_thrown_away) {
  test::type_keys({keys::alt_x, 'y', keys::enter});
  test::script_keys({'n'});
  EXPECT_EQ(run_console(), -1) << "the typed-ahead Y and Enter did not answer; the N typed after did";
  EXPECT_FALSE(question_shown());
  EXPECT_EQ(test::scripted_keys_left(), 0);
}

TEST_F(confirm_exit_test, n_returns_to_the_open_pull_down_with_the_hot_key_live) {
  test::script_keys({keys::down, keys::down, keys::alt_x, 'n'});
  ASSERT_EQ(run_console(), -1);
  EXPECT_FALSE(question_shown());
  EXPECT_EQ(pc::screen_text(4, 17, 12), " " + cp(pc::cp866("Разъединить"))) << "still open on the same item";
  EXPECT_EQ(pc::screen_attr(4, 17), 0x5E);
  EXPECT_FALSE(pc::cursor().visible());

  test::restart_machine();
  test::script_keys({keys::down, keys::down, keys::alt_x, 'n', keys::up, keys::alt_x, keys::enter});
  EXPECT_EQ(run_console(), 0);
}

TEST_F(confirm_exit_test, n_returns_into_a_form_where_typing_goes_on) {
  stationcfg::start_up();
  stationcfg::open_console_windows();
  winkit::open_window({10, 25, 15, 50}, winkit::border::double_line, 0x1B, 0x1B);
  winkit::form f = winkit::begin_form(0x7A, 0x7F);
  char buf[4];
  winkit::add_field(f, 2, 10, "###", false, buf);
  test::script_keys({'1', keys::alt_x, 'n', '2', keys::enter});
  ASSERT_EQ(winkit::read_form(f), 0);
  EXPECT_STREQ(buf, "12 ");
  EXPECT_EQ(test::scripted_keys_left(), 0);

  test::script_keys({'3', keys::alt_x});
  EXPECT_THROW(winkit::read_form(f), pc::stuck);
  EXPECT_TRUE(question_shown()) << "Alt-X reaches the question from inside a form";
}

TEST_F(confirm_exit_test, after_y_the_dos_screen_and_cursor_are_back) {
  auto dos = screen_cells();
  test::script_keys({keys::right, keys::down, keys::alt_x, 'y'});
  EXPECT_EQ(run_console(), 0);
  EXPECT_EQ(screen_cells(), dos);
  EXPECT_EQ(pc::cursor().row, 7);
  EXPECT_EQ(pc::cursor().col, 9);
  EXPECT_TRUE(pc::cursor().visible());
}

}  // namespace
