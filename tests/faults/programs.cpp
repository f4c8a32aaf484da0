// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/faults/programs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/process_helpers.h"

namespace faults {

test::pty_process::options in_pty(const std::string& program, const std::string& com1,
                                  const std::vector<std::string>& args, const std::string& cwd) {
  return test::with_line_before(test::program_in_pty(program, com1, args, cwd), before_line);
}

void expect_terminal_back(const test::pty_process& p) {
  EXPECT_FALSE(p.alternate_screen_active()) << "the main screen is back";
  EXPECT_EQ(p.screen_dump().find(before_line), 0u) << p.screen_dump();
  // On Linux the master reports the slave's settings, even after the program has gone.
  termios now{};
  ASSERT_EQ(tcgetattr(p.master_fd(), &now), 0);
  EXPECT_TRUE(test::same_settings(test::fresh_pty_settings(), now)) << "the user's terminal";
}

bool device_free(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

bool wait_until(test::pty_process& p, const std::function<bool()>& done, int timeout_ms) {
  test::deadline limit(timeout_ms);
  while (!done()) {
    if (limit.passed() || p.exited()) return false;
    p.pump(20);
  }
  return true;
}

std::string screen_watch::look() {
  std::string screen = p_.screen_dump();
  for (const char* t : texts_)
    if (screen.find(t) != std::string::npos) seen_.insert(t);
  return screen;
}

std::string screen_watch::list() const {
  std::string out;
  for (const auto& s : seen_) out += "[" + s + "] ";
  return out;
}

int leave_console(test::pty_process& p) {
  p.send(key_alt_x);
  if (!p.wait_for_text("Хотите окончить работу ?")) {
    ADD_FAILURE() << "no exit question: " << p.screen_dump();
    return -1;
  }
  p.send("y");
  return p.wait_exit(20000);
}

int leave_term(test::pty_process& p) {
  p.send(key_alt_x);
  if (!p.wait_for_text("Exit Term ?")) {
    ADD_FAILURE() << "no exit question: " << p.screen_dump();
    return -1;
  }
  p.send("\r");
  return p.wait_exit();
}

}  // namespace faults
