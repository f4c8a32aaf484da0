// SPDX-License-Identifier: GPL-2.0-or-later
// term in a pty with COM1 on a pty whose far end writes flat out at 115200: a prompt box is on
// the user's screen at once, however much arrives, since nothing is read from the line while
// it waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

TEST(term_flood_process, the_exit_box_is_on_the_screen_at_once_under_a_flood) {
  test::scratch_dir dir;
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(test::program_in_pty("term", com1.path(), {}, dir.path()));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  // The command line takes at most 8 characters of parameters: 115200 is set with Alt-P.
  p.send("\x1b" "p");
  ASSERT_TRUE(p.wait_for_text("Enter parameters")) << p.screen_dump();
  p.send("115200N81\r");
  ASSERT_TRUE(p.wait_for_text("COM1▓115200N81")) << p.screen_dump();

  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "flood line " + std::to_string(i) + " the quick brown fox jumps over it\r\n";
    while (!stop) com1.send(lines);
  });
  EXPECT_TRUE(p.wait_for_text("flood line")) << p.screen_dump();

  constexpr int tries = 20, within_ms = 200;
  for (int t = 0; t < tries; ++t) {
    SCOPED_TRACE("try " + std::to_string(t + 1));
    p.pump(50);  // the text runs on between the tries
    p.send(test::key_alt_x);
    auto sent = std::chrono::steady_clock::now();
    test::deadline limit(within_ms);
    bool shown = false;
    while (!shown && !limit.passed()) {
      p.pump(5);
      shown = p.screen_dump().find("Exit Term ?") != std::string::npos;
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_TRUE(shown) << "no box " << took.count() << " ms after Alt-X\n" << p.screen_dump();
    if (!shown) {
      ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << "and none later";
    }
    p.send("n\r");
    ASSERT_TRUE(test::wait_for_text_gone(p, "Exit Term ?")) << p.screen_dump();
  }

  stop = true;
  flood.join();
  p.send(test::key_alt_x);
  ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << p.screen_dump();
  p.send("y\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
