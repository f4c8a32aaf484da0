// SPDX-License-Identifier: GPL-2.0-or-later
// term in a pty with COM1 on a pty the test drives: the help, echo, the log and leaving.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

TEST(term_keys_process, help_echo_log_and_exit) {
  test::scratch_dir dir;
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(test::program_in_pty("term", com1.path(), {}, dir.path()));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();

  p.send(test::key_f1);
  ASSERT_TRUE(p.wait_for_text("Term HELP  [F1]")) << p.screen_dump();
  EXPECT_FALSE(p.cursor().visible) << "no cursor below the help's frame while it waits, at " << p.cursor().row << ","
                                   << p.cursor().col;
  EXPECT_EQ(p.row_text(3).substr(0, std::string("         ┌────── Term HELP").size()), "         ┌────── Term HELP");
  EXPECT_NE(p.row_text(10).find("ALT-P:  Change parameters       ALT-N:  Change chanel     │"), std::string::npos)
      << p.screen_dump();
  // The VGA's colours as 256-colour entries (the terminal is an xterm-256color).
  EXPECT_EQ(p.colour_at(3, 17).fg_index, 203) << "the title in light red (FF5555)";
  EXPECT_EQ(p.colour_at(5, 12).fg_index, 34) << "key names in green (00AA00)";
  p.send("q");  // closes the help and is not sent
  ASSERT_TRUE(test::wait_for_text_gone(p, "Term HELP")) << p.screen_dump();
  EXPECT_NE(p.screen_dump().find("Press F1 for HELP"), std::string::npos) << "what was under it is back";
  EXPECT_TRUE(p.cursor().visible) << "and the cursor with it";

  p.send(test::key_alt_e);
  ASSERT_TRUE(p.wait_for_text("ECHO")) << p.screen_dump();
  p.send(test::key_f2);
  ASSERT_TRUE(p.wait_for_text("LOG")) << p.screen_dump();
  p.send("hi");
  EXPECT_EQ(com1.received(3000, "hi"), "hi") << "the q that closed the help was not sent";
  ASSERT_TRUE(p.wait_for_text("hi")) << p.screen_dump();
  EXPECT_EQ(p.row_text(5).substr(0, 2), "hi") << "echoed on the line after the messages";
  com1.send(" there");
  ASSERT_TRUE(p.wait_for_text("hi there")) << p.screen_dump();

  p.send(test::key_alt_x);
  ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << p.screen_dump();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_EQ(test::file_text(dir.file("term.log")), "hi there") << "the log flushed by the program's end";
}

TEST(term_keys_process, n_to_the_exit_question_stays) {
  test::scratch_dir dir;
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(test::program_in_pty("term", com1.path(), {}, dir.path()));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  p.send(test::key_alt_x);
  ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << p.screen_dump();
  p.send("n\r");
  ASSERT_TRUE(test::wait_for_text_gone(p, "Exit Term ?")) << p.screen_dump();
  EXPECT_FALSE(p.exited());
  p.send(test::key_alt_x);
  ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << p.screen_dump();
  p.send("y\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
