// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: the screen, the status line and the open, on colour and monochrome screens.
#include "linekit/console.h"
#include "linekit/ticks.h"
#include "pc/pic.h"
#include "tests/term/term_fixture.h"

namespace {

using test::term_test;

const std::string usage = " Term {COM1 | COM2} {param str Example: 9600N81}";
const std::string shade1 = "\xB2";
std::string shade(int n) { return std::string(size_t(n), '\xB2'); }

TEST_F(term_test, opened_with_no_arguments) {
  ASSERT_EQ(start({}), 0);
  EXPECT_EQ(row(0), usage);
  EXPECT_EQ(pc::screen_attr(0, 1), 0x0C) << "usage in attr_alert";
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "TERM: COM1 -- PORT OPENED");
  EXPECT_EQ(pc::screen_attr(2, 0), 0x03);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), "Press F1 for HELP");
  EXPECT_EQ(pc::cursor().row, 5);
  EXPECT_EQ(pc::cursor().col, 0);
  EXPECT_EQ(pc::screen_attr(10, 40), 0x03) << "the screen cleared in attr_base";

  EXPECT_EQ(pc::screen_text(24, 0, 80),
            shade(10) + "DTR" + shade(47) + "COM1" + shade(1) + "4800N81" + shade(8));
  EXPECT_EQ(pc::screen_attr(24, 0), 0x03);
  EXPECT_EQ(pc::screen_attr(24, 10), 0x0A);
  EXPECT_EQ(pc::screen_attr(24, 15), 0x03) << "ECHO off";
  EXPECT_EQ(pc::screen_attr(24, 60), 0x0A);
  EXPECT_EQ(pc::screen_attr(24, 65), 0x0A);

  EXPECT_EQ(linekit::console.window, (linekit::console_window{0, 0, 23, 79}));
  EXPECT_EQ(linekit::console.attribute, 0x03);
  EXPECT_TRUE(linekit::tick_hooked());
  EXPECT_EQ(com1->format, (pc::line_format{4800, 8, 'N', 1}));
  EXPECT_TRUE(com1->dtr);
  EXPECT_EQ(pc::machine_pic().imr() & 0x10, 0);
}

TEST_F(term_test, com2_and_parameters_in_upper_case) {
  ASSERT_EQ(start({"com2", "9600n81"}), 0);
  EXPECT_EQ(row(2), "TERM: COM2 -- PORT OPENED");
  EXPECT_EQ(pc::screen_text(24, 60, 12), "COM2" + shade1 + "9600N81");
  EXPECT_STREQ(term::line_params, "9600N81") << "converted in place";
  EXPECT_EQ(com2->format, (pc::line_format{9600, 8, 'N', 1}));
  EXPECT_EQ(pc::machine_pic().imr() & 0x08, 0);
}

TEST_F(term_test, order_does_not_matter) {
  ASSERT_EQ(start({"19200E71", "COM2"}), 0);
  EXPECT_EQ(pc::screen_text(24, 60, 13), "COM2" + shade1 + "19200E71");
  EXPECT_EQ(com2->format, (pc::line_format{19200, 7, 'E', 1}));
}

TEST_F(term_test, a_nine_character_argument_is_ignored) {
  ASSERT_EQ(start({"115200N81"}), 0);
  EXPECT_EQ(com1->format, (pc::line_format{4800, 8, 'N', 1}));
  EXPECT_EQ(pc::screen_text(24, 65, 7), "4800N81");
}

TEST_F(term_test, monochrome_attributes) {
  power(7);
  ASSERT_EQ(start({}), 0);
  EXPECT_EQ(pc::screen_attr(0, 1), 0x0F) << "usage";
  EXPECT_EQ(pc::screen_attr(2, 0), 0x07) << "messages";
  EXPECT_EQ(pc::screen_attr(24, 0), 0x07) << "shade";
  EXPECT_EQ(pc::screen_attr(24, 10), 0x0F) << "DTR on";
  EXPECT_EQ(pc::screen_attr(24, 60), 0x0F) << "port";
  EXPECT_EQ(term::attr_frame, 0x0F);
  EXPECT_EQ(term::attr_input, 0x07);
}

struct failure_case {
  std::vector<std::string> args;
  int code;
  const char* text;
};

TEST_F(term_test, a_failed_open_shows_why_and_gives_the_code) {
  const std::vector<failure_case> cases = {
      {{"COM1", "COM2"}, 2, "TERM: Couldn't open COM1 using COM2 for parameters -- ABORTING"},
      {{"9600X81"}, 4, "TERM: Couldn't open COM1 using 9600X81 for parameters -- ABORTING"},
      {{"com2", "9600n91"}, 8, "TERM: Couldn't open COM2 using 9600n91 for parameters -- ABORTING"},
      {{"9600N83"}, 16, "TERM: Couldn't open COM1 using 9600N83 for parameters -- ABORTING"},
      {{"0N81"}, 2, "TERM: Couldn't open COM1 using 0N81 for parameters -- ABORTING"},
  };
  for (const auto& k : cases) {
    power(3);
    SCOPED_TRACE(k.args[0]);
    pc::isr vector_before = pc::dos_get_vector(0x0C);
    EXPECT_EQ(start(k.args), k.code);
    EXPECT_EQ(row(0), usage);
    EXPECT_EQ(row(2), k.text);
    EXPECT_EQ(row(4), "Error code = " + std::to_string(k.code));
    EXPECT_EQ(pc::screen_text(24, 0, 3), "   ") << "no status line";
    EXPECT_FALSE(linekit::tick_hooked());
    EXPECT_EQ(pc::dos_get_vector(0x0C), vector_before);
    term::reset_state();
  }
}

TEST_F(term_test, rings_that_cannot_be_had_are_error_1) {
  pc::fail_allocations_after(0);
  EXPECT_EQ(start({}), 1);
  EXPECT_EQ(row(2), "TERM: Couldn't open COM1 using 4800N81 for parameters -- ABORTING");
  EXPECT_EQ(row(4), "Error code = 1");
}

TEST_F(term_test, the_messages_outlive_the_screen_as_text) {
  EXPECT_EQ(start({"COM1", "COM2"}), 2);
  EXPECT_EQ(term::screen_messages(), usage + "\n\nTERM: Couldn't open COM1 using COM2 for parameters -- ABORTING\n\n" +
                                         "Error code = 2\n");
}

TEST_F(term_test, control_bytes_in_the_messages_become_glyphs) {
  EXPECT_EQ(start({"\x1B]0;x\a"}), 2);
  std::string text = term::screen_messages();
  EXPECT_EQ(text.find('\x1B'), std::string::npos) << "no terminal control reaches the user's terminal";
  EXPECT_EQ(text.find('\a'), std::string::npos);
  EXPECT_NE(text.find("\xE2\x86\x90"), std::string::npos) << "ESC is shown as its PC glyph";
}

}  // namespace
