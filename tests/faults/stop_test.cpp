// SPDX-License-Identifier: GPL-2.0-or-later
// A stop from outside, as a shell's job control gives it: term gives the user's terminal back
// (main screen, cooked modes) before it stops, and `fg` brings it back raw on its own screen,
// redrawn whole, with its keys working.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

constexpr const char* prompt = "shell$ ";

bool cooked(int master) {
  termios t{};
  return tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == tcflag_t(ICANON | ECHO);
}

class faults_stop : public ::testing::TestWithParam<int> {};

TEST_P(faults_stop, term_gives_the_terminal_back_and_takes_it_again_with_a_redraw) {
  const int sig = GetParam();
  test::far_end com1;
  // An interactive shell with job control, the user's own, runs term as its foreground job.
  test::pty_process::options o = faults::in_pty("term", com1.path());
  const std::string term_path = o.argv[3];
  o.argv = {"/bin/sh", "-i"};
  o.env["PS1"] = prompt;
  o.env["ENV"] = "";
  test::pty_process shell(o);
  ASSERT_TRUE(shell.wait_for_text(prompt)) << shell.screen_dump();
  shell.send("echo " + std::string(faults::before_line) + "; " + term_path + "\r");
  ASSERT_TRUE(shell.wait_for_text(faults::term_ready)) << shell.screen_dump();
  ASSERT_TRUE(shell.alternate_screen_active());
  const pid_t job = tcgetpgrp(shell.master_fd());
  ASSERT_GT(job, 0);
  ASSERT_NE(job, shell.pid()) << "term is the shell's foreground job";

  kill(-job, sig);
  ASSERT_TRUE(faults::wait_until(shell, [&] { return !shell.alternate_screen_active(); }, 5000))
      << "the main screen is back while term is stopped";
  ASSERT_TRUE(faults::wait_until(shell, [&] { return tcgetpgrp(shell.master_fd()) == shell.pid(); }, 5000))
      << "the shell has the terminal: term stopped";
  EXPECT_TRUE(cooked(shell.master_fd()));
  EXPECT_NE(shell.screen_dump().find(faults::before_line), std::string::npos) << shell.screen_dump();

  shell.send("fg\r");
  ASSERT_TRUE(faults::wait_until(shell, [&] { return shell.alternate_screen_active(); }, 5000)) << shell.screen_dump();
  EXPECT_TRUE(shell.wait_for_text(faults::term_ready)) << "redrawn whole: " << shell.screen_dump();
  EXPECT_TRUE(shell.wait_for_text("COM1")) << "the status line too: " << shell.screen_dump();
  EXPECT_FALSE(cooked(shell.master_fd()));

  shell.send(faults::key_alt_x);
  ASSERT_TRUE(shell.wait_for_text("Exit Term ?")) << "Alt-X is a key again, not an echoed ^[x: " << shell.screen_dump();
  shell.send("\r");
  ASSERT_TRUE(faults::wait_until(shell, [&] { return !shell.alternate_screen_active(); }, 5000));
  shell.send("echo status=$?\r");
  EXPECT_TRUE(shell.wait_for_text("status=0")) << shell.screen_dump();
  EXPECT_TRUE(cooked(shell.master_fd()));
  EXPECT_TRUE(test::same_settings(com1.original(), com1.settings())) << "the serial device";
  shell.send("exit\r");
  shell.wait_exit();
}

// SIGSTOP cannot be caught, so nothing is given back; but on SIGCONT the program takes the
// terminal again whatever was done to it meanwhile (here its modes made cooked, as a shell
// would) and sends the whole screen, not only what changed.
TEST(faults_stop_from_outside, sigcont_takes_the_terminal_again_with_a_full_redraw) {
  test::far_end com1;
  test::pty_process p(faults::in_pty("term", com1.path()));
  ASSERT_TRUE(p.wait_for_text(faults::term_ready)) << p.screen_dump();
  ASSERT_EQ(kill(p.pid(), SIGSTOP), 0);
  const termios cooked_modes = test::fresh_pty_settings();
  ASSERT_EQ(tcsetattr(p.master_fd(), TCSANOW, &cooked_modes), 0);
  const size_t before = p.raw_output().size();
  ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
  EXPECT_TRUE(faults::wait_until(p, [&] { return !cooked(p.master_fd()); }, 5000)) << "raw again";
  EXPECT_TRUE(faults::wait_until(
      p, [&] { return p.raw_output().find(faults::term_ready, before) != std::string::npos; }, 5000))
      << "the unchanged screen is sent again whole";
  EXPECT_EQ(faults::leave_term(p), 0);
  faults::expect_terminal_back(p);
}

INSTANTIATE_TEST_SUITE_P(stops, faults_stop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
