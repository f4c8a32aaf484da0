// SPDX-License-Identifier: GPL-2.0-or-later
// A second program on a device that a first one has: it is refused with a message naming the
// device and who holds it, and the first one's traffic goes on untouched both ways.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

using faults::in_pty;

// The first program's traffic in both directions, each its own way.
void expect_term_traffic(test::pty_process& first, test::far_end& com1) {
  com1.send("still here\r\n");
  EXPECT_TRUE(first.wait_for_text("still here")) << "device to term: " << first.screen_dump();
  com1.forget();
  first.send("typed on");
  EXPECT_TRUE(com1.read_until("typed on")) << "term to device: " << com1.received();
}

// The console's probe goes out, its echo comes back, and the next character follows only
// because the echo arrived.
void expect_console_traffic(test::pty_process& first, test::far_end& com1) {
  com1.forget();
  first.send(faults::console_connect);
  ASSERT_TRUE(com1.read_at_least(1, 10000)) << first.screen_dump();
  EXPECT_EQ(com1.received(), "A");
  com1.send("A");
  EXPECT_TRUE(com1.read_until("AT")) << "the echo reached the console: " << com1.received();
  // No more echoes: the console gives the port up and says that it found none.
  EXPECT_TRUE(first.wait_for_text(faults::console_not_found, 15000)) << first.screen_dump();
}

struct pair_case {
  const char* what;
  const char* first;
  const char* second;
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.what; }

class faults_second_program : public ::testing::TestWithParam<pair_case> {};

TEST_P(faults_second_program, is_refused_and_the_first_goes_on) {
  const pair_case& c = GetParam();
  const bool first_is_term = std::string(c.first) == "term";
  const bool second_is_term = std::string(c.second) == "term";
  test::far_end com1;
  test::pty_process first(in_pty(c.first, com1.path()));
  ASSERT_TRUE(first.wait_for_text(first_is_term ? faults::term_ready : faults::console_ready)) << first.screen_dump();
  if (!first_is_term) {
    // The console opens its port only when its search first touches it.
    EXPECT_TRUE(test::same_settings(com1.original(), com1.settings())) << "untouched at the menu";
    first.send(faults::console_connect);
    ASSERT_TRUE(first.wait_for_text(faults::console_not_found, 15000)) << first.screen_dump();
    ASSERT_TRUE(com1.read_until("A")) << "the probe of that search";
  }
  const termios in_use = com1.settings();
  ASSERT_TRUE(test::raw_settings(in_use));

  test::pty_process second(in_pty(c.second, com1.path()));
  if (second_is_term) {
    // term cannot work without its port: it must not claim to have opened it.
    int status = second.wait_exit(3000);
    EXPECT_GT(status, 0) << "term ends when its port cannot be had (-1: still running): " << second.screen_dump();
    EXPECT_EQ(second.screen_dump().find("PORT OPENED"), std::string::npos) << second.screen_dump();
    if (status == -1) {
      kill(second.pid(), SIGTERM);
      second.wait_exit();
    }
  } else if (second.wait_for_text(faults::console_ready, 3000)) {
    // The console may run as on a PC without that port: then its search finds none.
    second.send(faults::console_connect);
    EXPECT_TRUE(second.wait_for_text(faults::console_not_found, 15000)) << second.screen_dump();
    EXPECT_EQ(faults::leave_console(second), 0);
  } else {
    EXPECT_NE(second.wait_exit(), 0) << "or it ends at once: " << second.screen_dump();
  }
  faults::expect_terminal_back(second);
  const std::string refusal = std::string(c.second) + ": COM1=" + com1.path() +
                              ": Device or resource busy (held by " + c.first + ", pid " +
                              std::to_string(first.pid()) + ")";
  EXPECT_NE(faults::screen_text(second).find(refusal), std::string::npos)
      << "the user's terminal names the device and its holder: " << second.screen_dump();
  EXPECT_TRUE(test::same_settings(in_use, com1.settings())) << "the second program left the device alone";

  if (first_is_term)
    expect_term_traffic(first, com1);
  else
    expect_console_traffic(first, com1);
  EXPECT_EQ(first_is_term ? faults::leave_term(first) : faults::leave_console(first), 0) << first.screen_dump();
  EXPECT_TRUE(test::same_settings(com1.original(), com1.settings()));
}

INSTANTIATE_TEST_SUITE_P(pairs, faults_second_program,
                         ::testing::Values(pair_case{"term_then_term", "term", "term"},
                                           pair_case{"term_then_console", "term", "stationcfg"},
                                           pair_case{"console_then_term", "stationcfg", "term"},
                                           pair_case{"console_then_console", "stationcfg", "stationcfg"}),
                         [](const ::testing::TestParamInfo<pair_case>& info) { return std::string(info.param.what); });

}  // namespace
