// SPDX-License-Identifier: GPL-2.0-or-later
// Alt-X: "Exit Term ?" and what each answer does; leaving puts the line and the screen back.
#include "pc/pic.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;
using test::key_of;

class exit_test : public command_test {
 protected:
  // What term changes, as it was before the start.
  void before_start() override {
    vector_before = pc::dos_get_vector(0x0C);
    mask_before = pc::machine_pic().imr();
  }
  pc::isr vector_before = nullptr;
  uint8_t mask_before = 0;
};

TEST_F(exit_test, the_answers) {
  struct answer_case {
    const char* name;
    std::vector<uint16_t> keys;
    bool leaves;
  };
  const answer_case cases[] = {
      {"n", {key_of('n'), test::key_enter}, false},
      {"a blank", {key_of(' '), test::key_enter}, false},
      {"Esc", {term::key_esc}, false},
      {"y then Esc", {key_of('y'), term::key_esc}, false},
      {"N", {key_of('N'), test::key_enter}, false},
      {"y", {key_of('y'), test::key_enter}, true},
      {"Y", {key_of('Y'), test::key_enter}, true},
      {"Enter alone", {test::key_enter}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!term::port->open) {  // the previous case left: start again
      term::reset_state();
      ASSERT_EQ(start({}), 0);
    }
    const test::screen_shot before = test::take_screen();
    for (uint16_t k : c.keys) test::script_keys({k});
    if (c.leaves) {
      EXPECT_EQ(test::exit_code_of([] { term::handle_key(term::key_alt_x); }), 0);
    } else {
      term::handle_key(term::key_alt_x);
      EXPECT_EQ(test::take_screen().cells, before.cells) << "back to the terminal";
      EXPECT_TRUE(term::port->open);
    }
    EXPECT_EQ(test::scripted_keys_left(), 0);
  }
}

TEST_F(exit_test, leaving_puts_the_line_and_the_screen_back) {
  EXPECT_TRUE(com1->dtr);
  keys({test::key_enter});
  EXPECT_EQ(test::exit_code_of([] { term::handle_key(term::key_alt_x); }), 0);
  EXPECT_FALSE(linekit::tick_hooked());
  EXPECT_FALSE(term::port->open);
  EXPECT_EQ(pc::dos_get_vector(0x0C), vector_before);
  EXPECT_EQ(pc::machine_pic().imr(), mask_before);
  EXPECT_FALSE(com1->dtr) << "DTR as before the start";
  for (int r = 0; r < pc::screen_rows; ++r) EXPECT_EQ(row(r), "") << "row " << r;
  EXPECT_EQ(linekit::console.window, linekit::console_window{});
}

}  // namespace
