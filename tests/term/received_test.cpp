// SPDX-License-Identifier: GPL-2.0-or-later
// Received characters: CR as LF, the '~' rule, and what reaches the log.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "linekit/console.h"
#include "tests/term/term_fixture.h"

namespace {

using test::term_test;

class received_test : public term_test {
 protected:
  void SetUp() override {
    term_test::SetUp();
    ASSERT_EQ(start({}), 0);
    linekit::console_clear();
  }
  void TearDown() override {
    term_test::TearDown();
    if (!log_path.empty()) std::remove(log_path.c_str());
  }
  static void receive(const std::string& bytes) {
    for (char c : bytes) term::show_received(uint8_t(c));
  }
  void start_log() {
    char name[] = "/tmp/term_log_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    log_path = name;
    term::log_file = std::fopen(name, "ab");
    ASSERT_NE(term::log_file, nullptr);
  }
  std::string logged() {
    std::fflush(term::log_file);
    std::ifstream in(log_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string log_path;
};

size_t tildes_on_row0() {
  std::string s = pc::screen_text(0, 0, 80) + pc::screen_text(1, 0, 80);
  size_t n = 0;
  for (char c : s) n += c == '~';
  return n;
}

TEST_F(received_test, every_tenth_tilde_of_a_run_is_dropped) {
  struct tilde_case {
    std::string input;
    size_t shown;
  };
  const std::vector<tilde_case> cases = {
      {std::string(9, '~'), 9},
      {std::string(10, '~'), 9},
      {std::string(20, '~'), 18},
      {std::string(25, '~'), 23},
      {std::string(5, '~') + "a" + std::string(9, '~'), 14},           // a break starts the count again
      {std::string(9, '~') + "\n" + std::string(9, '~'), 18},
      {std::string(9, '~') + "x" + std::string(10, '~') + "x~", 19},
  };
  for (const auto& k : cases) {
    linekit::console_clear();
    term::tilde_run = 0;
    receive(k.input);
    EXPECT_EQ(tildes_on_row0(), k.shown) << k.input;
  }
}

TEST_F(received_test, the_value_comes_back_unchanged) {
  EXPECT_EQ(term::show_received(0x017E), 0x017E);
  term::linefeed_on = 1;
  EXPECT_EQ(term::show_received(0x010D), 0x010D) << "the conversion is for the screen only";
  term::tilde_run = 9;
  EXPECT_EQ(term::show_received(0x017E), 0x017E) << "even when the character is dropped";
}

TEST_F(received_test, cr_with_line_feeds_on_moves_to_the_next_line) {
  receive("ab\rc");
  EXPECT_EQ(row(0), "cb") << "line feeds off: CR returns";
  linekit::console_clear();
  term::linefeed_on = 1;
  start_log();
  receive("ab\rc");
  EXPECT_EQ(row(0), "ab");
  EXPECT_EQ(row(1), "c");
  EXPECT_EQ(logged(), "ab\nc") << "logged as LF";
}

TEST_F(received_test, the_log_holds_what_was_shown_without_escape_sequences) {
  start_log();
  receive("A\x1B[1;31mB\x1B[2JC\x1B" "7D\x1B[5XE~~~~~~~~~~F");
  // ESC [ 5 X is not a sequence the console knows: its final character is shown and logged.
  EXPECT_EQ(logged(), "ABCDXE~~~~~~~~~F");
  EXPECT_EQ(pc::screen_attr(0, 0), 0x0C) << "C was written after the clear, in red";
}

TEST_F(received_test, a_sequence_split_over_time_is_kept_out_of_the_log) {
  start_log();
  receive("x\x1B[");
  EXPECT_EQ(logged(), "x");
  receive("3");
  receive(";4Hy");
  EXPECT_EQ(logged(), "xy");
  EXPECT_EQ(pc::screen_text(2, 3, 1), "y");
}

TEST_F(received_test, nothing_is_logged_without_a_log) {
  receive("plain");
  EXPECT_EQ(row(0), "plain");
}

}  // namespace
