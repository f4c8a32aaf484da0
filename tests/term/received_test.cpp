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
  // ESC [ 5 X is not a sequence the console knows: it draws the ESC and the X, and the log
  // leaves them out as it does every sequence.
  EXPECT_EQ(logged(), "ABCDE~~~~~~~~~F");
  EXPECT_EQ(pc::screen_attr(0, 0), 0x0C) << "C was written after the clear, in red";
}

// What far ends send that the console does not carry out (a shell's window title, its cursor
// and character set switches) is no more text for the log than a sequence it knows.
TEST_F(received_test, sequences_and_control_strings_the_console_does_not_know_are_kept_out_of_the_log) {
  struct sequence_case {
    const char* what;
    std::string received, logged;
  };
  const std::vector<sequence_case> cases = {
      {"a window title ended by BEL", "a\x1B]0;user@host: ~\x07" "b", "ab"},
      {"a window title ended by ST", "a\x1B]2;title\x1B\\b", "ab"},
      {"a device control string cancelled by CAN", "a\x1BPq#0\x18" "b", "ab"},
      {"a title whose terminator was lost ends at the line end", "a\x1B]0;lost\r\nb", "a\r\nb"},
      {"a sequence right after a title", "\x1B]0;t\x1B[1mb", "b"},
      {"a private control sequence", "a\x1B[?25lb\x1B[?2004h", "ab"},
      {"a character set designation", "a\x1B(Bb", "ab"},
      {"an escape sequence the console does not know", "a\x1B" "cb", "ab"},
      {"BEL outside a string is logged, as CR and LF are", "a\x07" "b", "a\x07" "b"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    start_log();
    receive(k.received);
    EXPECT_EQ(logged(), k.logged);
    std::fclose(term::log_file);
    term::log_file = nullptr;
    std::remove(log_path.c_str());
  }
}

TEST_F(received_test, a_log_turned_on_inside_a_title_does_not_take_its_tail_for_text) {
  receive("\x1B]0;ti");
  start_log();
  receive("tle\x07shown");
  EXPECT_EQ(logged(), "shown");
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
