// SPDX-License-Identifier: GPL-2.0-or-later
// term logging a session on a serial device, ended by each signal whose default action ends a
// process (the crash signals among them): it dies of that signal, the user's terminal and the
// device have the settings they had before, the device is free, and the log holds everything
// that was shown. SIGPIPE and SIGXFSZ end nothing; a log past the file-size limit is turned off
// and the user is told why once the program has ended.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

constexpr const char* key_f2 = "\x1bOQ";
constexpr const char* shown = "ATSECRET OK";

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// term on the far end in dir, logging, with shown on its screen.
std::unique_ptr<test::pty_process> logging_term(test::far_end& com1, const test::scratch_dir& dir,
                                                const std::string& shell_setup = {}) {
  test::pty_process::options o = faults::in_pty("term", com1.path(), {}, dir.path());
  if (!shell_setup.empty()) o.argv[2] = shell_setup + "; " + o.argv[2];
  auto p = std::make_unique<test::pty_process>(o);
  if (!p->wait_for_text(faults::term_ready)) return p;
  p->send(key_f2);
  if (!p->wait_for_text("LOG")) return p;
  com1.send(shown);
  p->wait_for_text(shown);
  return p;
}

class faults_every_signal : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { test::no_core_files(); }
};

TEST_P(faults_every_signal, term_dies_of_it_with_everything_put_back_and_logged) {
  const int sig = GetParam();
  test::scratch_dir dir("faults_every_signal");
  test::far_end com1;
  auto p = logging_term(com1, dir);
  ASSERT_NE(p->screen_dump().find(shown), std::string::npos) << p->screen_dump();
  ASSERT_TRUE(test::raw_settings(com1.settings())) << "the program has the device";

  kill(p->pid(), sig);
  ASSERT_EQ(p->wait_exit(), 128 + sig) << p->screen_dump();
  faults::expect_terminal_back(*p);
  EXPECT_TRUE(test::same_settings(com1.original(), com1.settings())) << "the serial device";
  EXPECT_TRUE(faults::device_free(com1.path()));
  EXPECT_EQ(file_text(dir.file("term.log")), shown);
}

INSTANTIATE_TEST_SUITE_P(signals, faults_every_signal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                           SIGPROF, SIGXCPU, SIGRTMIN, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                           SIGTRAP, SIGSYS),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGRTMIN ? std::string("RTMIN") : std::string(sigabbrev_np(info.param));
                         });

// A file-size limit of 4 KiB and 10 KiB received while logging: the failing write turns LOG off
// (SIGXFSZ ends nothing), term goes on showing what comes, and after Alt-X the user reads why.
TEST(faults_log_limit, a_log_past_the_file_size_limit_is_turned_off_and_the_user_told) {
  test::scratch_dir dir("faults_log_limit");
  test::far_end com1;
  auto p = logging_term(com1, dir, "ulimit -f 4");
  ASSERT_NE(p->screen_dump().find(shown), std::string::npos) << p->screen_dump();
  kill(p->pid(), SIGPIPE);
  std::string block(1024, 'x');
  for (int i = 0; i < 10; ++i) com1.send(block);
  com1.send("END");
  ASSERT_TRUE(faults::wait_until(*p, [&] { return p->row_text(24).find("LOG") == std::string::npos; }, 20000))
      << "LOG went off: " << p->screen_dump();
  ASSERT_TRUE(p->wait_for_text("END", 20000));
  EXPECT_EQ(faults::leave_term(*p), 0);
  EXPECT_NE(faults::screen_text(*p).find("term: term.log: File too large; logging was turned off"), std::string::npos)
      << p->screen_dump();
  // As much as the limit let in (the shell's ulimit blocks are 512 or 1024 bytes), in order.
  const std::string log = file_text(dir.file("term.log"));
  EXPECT_GE(log.size(), 2048u);
  EXPECT_LE(log.size(), 4096u);
  EXPECT_EQ(log, (shown + std::string(10 * 1024, 'x')).substr(0, log.size()));
  EXPECT_TRUE(test::same_settings(com1.original(), com1.settings())) << "the serial device";
}

}  // namespace
