// SPDX-License-Identifier: GPL-2.0-or-later
// F2 and "term.log": appended across toggles and runs, holding what was shown and nothing else;
// on disk at every idle point; a regular file only; a failing write turns logging off.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/term/command_fixture.h"

namespace {

using test::command_test;
using test::key_of;

class log_test : public command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    linekit::console_clear();
  }
  // The peer's bytes, received and shown through the main loop.
  void receive(const std::string& bytes) {
    test::queue_bytes(*com1, pc::now_us() + 100, bytes, 2083);
    run_until([&] { return com1->incoming.empty(); });
    run_for_ms(20);  // the UART's character time-out hands over the FIFO's last bytes
    while (linekit::line_pending(*term::port)) term::main_loop_pass();
  }
  static void press(uint16_t key) { term::handle_key(key); }
};

TEST_F(log_test, f2_twice_appends_both_periods_to_the_same_file) {
  write_file("term.log", "earlier run|");
  press(term::key_f2);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "LOG");
  EXPECT_EQ(pc::screen_attr(24, 25), term::attr_on);
  receive("first");
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "\xB2\xB2\xB2");
  EXPECT_EQ(pc::screen_attr(24, 25), term::attr_base);
  receive("unlogged");
  press(term::key_f2);
  receive("second");
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "earlier run|firstsecond");
  EXPECT_EQ(row(0), "firstunloggedsecond");
}

// The log may hold a password that was echoed: a new one is the user's alone whatever the
// umask allows; one that is there keeps the mode its user gave it.
TEST_F(log_test, a_new_log_is_the_users_alone_and_an_old_one_keeps_its_mode) {
  mode_t saved = umask(0);
  press(term::key_f2);
  umask(saved);
  struct stat st{};
  ASSERT_EQ(stat("term.log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  press(term::key_f2);

  ASSERT_EQ(chmod("term.log", 0640), 0);
  press(term::key_f2);
  receive("x");
  press(term::key_f2);
  ASSERT_EQ(stat("term.log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(file_text("term.log"), "x");
}

TEST_F(log_test, escape_sequences_are_not_logged) {
  press(term::key_f2);
  receive("A\x1B[1;31mB\x1B[5;10HC\x1B[KD");
  term::echo_on = 1;
  for (char c : std::string("\x1B[0mE")) press(key_of(c));  // typed, as Ctrl-[ would be
  press(term::key_esc);
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "ABCDE");
  EXPECT_EQ(pc::screen_text(4, 9, 3), "CDE");
}

TEST_F(log_test, echoed_and_received_characters_interleave_in_the_order_shown) {
  term::echo_on = 1;
  term::linefeed_on = 1;
  press(term::key_f2);
  press(key_of('a'));
  receive("b\r");
  press(key_of('c'));
  press(test::key_enter);
  receive("~~~~~~~~~~d");
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "ab\nc\n~~~~~~~~~d") << "the tenth tilde was neither shown nor logged";
}

TEST_F(log_test, a_log_that_cannot_be_opened_leaves_logging_off_without_a_word) {
  std::filesystem::create_directory("term.log");
  const test::screen_shot before = test::take_screen();
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr);
  EXPECT_EQ(test::take_screen().cells, before.cells);
  receive("x");
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr) << "F2 tries again, and fails again";
}

TEST_F(log_test, what_was_shown_is_on_disk_once_the_program_waits) {
  press(term::key_f2);
  receive("ATSECRET\r\nOK");
  term::main_loop_pass();  // nothing more has come: the program waits for a key
  EXPECT_EQ(file_text("term.log"), "ATSECRET\r\nOK") << "logging is still on, and nothing is lost if the program dies now";
  EXPECT_NE(term::log_file, nullptr);
}

// Names that are not a regular file of the user's: refused as a file that cannot be opened is.
TEST_F(log_test, only_a_regular_file_is_logged_to_and_never_through_a_link) {
  write_file("victim", "victim's own|");
  struct name_case {
    const char* what;
    std::function<void()> plant;
  };
  const name_case cases[] = {
      {"a symbolic link to a file", [] { symlink("victim", "term.log"); }},
      {"a dangling symbolic link", [] { symlink("nowhere", "term.log"); }},
      {"a FIFO", [] { mkfifo("term.log", 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const test::screen_shot before = test::take_screen();
    press(term::key_f2);
    EXPECT_EQ(term::log_file, nullptr);
    EXPECT_EQ(test::take_screen().cells, before.cells) << "LOG stays off";
    receive("line traffic");
    if (term::log_file) press(term::key_f2);
    std::filesystem::remove("term.log");
  }
  EXPECT_EQ(file_text("victim"), "victim's own|");
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// A write past the file-size limit (SIGXFSZ is ignored, as the programs ignore it): LOG goes
// off, and the reason is kept for the user.
TEST_F(log_test, a_write_that_fails_turns_logging_off_and_says_why_at_the_end) {
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);

  press(term::key_f2);
  receive(std::string(64, 'x'));
  term::main_loop_pass();  // the flush as the program waits fails; the next pass turns LOG off
  term::main_loop_pass();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(term::log_file, nullptr);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "\xB2\xB2\xB2") << "LOG off on the status line";
  EXPECT_EQ(file_text("term.log"), std::string(16, 'x'));
  EXPECT_EQ(term::log_farewell(), "term: term.log: File too large; logging was turned off\n");
  EXPECT_EQ(term::log_farewell(), "") << "said once";
}

}  // namespace
