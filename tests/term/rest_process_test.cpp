// SPDX-License-Identifier: GPL-2.0-or-later
// term in a pty, resting at 115200 baud for minutes with nothing on the line, then one byte:
// the byte reaches the user's screen at once, however long the rest was.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

constexpr int rest_ms = 200 * 1000;
constexpr int drawn_within_ms = 100;

TEST(term_rest_process, a_byte_after_a_long_rest_is_drawn_at_once) {
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(test::program_in_pty("term", com1.path()));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  p.send("\x1bp");  // Alt-P: the line's parameters
  ASSERT_TRUE(p.wait_for_text("Enter parameters")) << p.screen_dump();
  p.send("115200N81\r");
  ASSERT_TRUE(p.wait_for_text("COM1▓115200N81")) << p.screen_dump();
  ASSERT_TRUE(test::wait_for_text_gone(p, "Enter parameters")) << p.screen_dump();
  ASSERT_EQ(p.screen_dump().find('Z'), std::string::npos) << p.screen_dump();

  // The rest: whatever term writes meanwhile is read as it comes.
  p.pump(rest_ms);
  ASSERT_FALSE(p.exited()) << p.screen_dump();

  com1.send("Z");
  EXPECT_TRUE(p.wait_for_text("Z", drawn_within_ms)) << "not on the screen " << drawn_within_ms
                                                      << " ms after it was sent:\n" << p.screen_dump();
  p.send(test::key_alt_x);
  if (p.wait_for_text("Exit Term ?", 1000)) p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
