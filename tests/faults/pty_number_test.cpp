// SPDX-License-Identifier: GPL-2.0-or-later
// Once a pty's far end is gone the kernel gives its number to the next pty anyone makes: a
// restarted station's pty, as often as not, or a new terminal window. A wire takes the pty
// with its old number again when a program merely holds it, and never when it is the
// controlling terminal of a session (someone's shell), whether the wire was given the pty's own
// path or a link left pointing at it; a wire on a link pointed at a new pty (as a replugged
// adapter's name) opens it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/tty_wire.h"
#include "host/user_notice.h"
#include "tests/support/process_helpers.h"

namespace {

constexpr int64_t much_later_us = 10000000;  // several reopen intervals on

// A pty pair standing for someone else's terminal.
struct stranger {
  int master = -1, slave = -1;
  std::string path;
  explicit stranger(const termios& settings) {
    char name[128];
    termios t = settings;
    if (openpty(&master, &slave, name, &t, nullptr) == 0) path = name;
  }
  ~stranger() {
    close(master);
    close(slave);
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// A child in a session of its own with the pty as its controlling terminal, as a login shell
// or a terminal window's shell has it; killed when this goes.
struct session_on {
  pid_t pid = -1;
  explicit session_on(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      int fd = setsid() < 0 ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY);
      char taken = fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0;
      (void)!write(ready[1], &taken, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char taken = 0;
    if (pid < 0 || read(ready[0], &taken, 1) != 1 || !taken) stop();
    close(ready[0]);
  }
  ~session_on() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Makes ptys until one has the number path had; nullptr if other programs keep taking it.
std::unique_ptr<stranger> pty_at(const std::string& path) {
  std::vector<std::unique_ptr<stranger>> others;
  for (int tries = 0; tries < 64; ++tries) {
    auto s = std::make_unique<stranger>(test::cooked_device_settings());
    if (s->path == path) return s;
    others.push_back(std::move(s));
  }
  return nullptr;
}

// A wire whose far end went, and a pty made since with the number the wire's pty had.
struct lost_number {
  std::unique_ptr<host::tty_wire> wire;
  std::string number;
  std::unique_ptr<stranger> pty;
};

// The wire opened on a far end's own path (link empty) or on link pointed at it; the far end
// goes and the wire sees the hang-up; then ptys are made until one has its number. Skips the
// test when other programs keep taking that number.
void lose_and_renumber(lost_number& lost, const std::string& link) {
  {
    test::far_end device;
    std::string error;
    if (!link.empty()) {
      ASSERT_TRUE(test::repoint_link(link, device.path()));
    }
    lost.wire = host::tty_wire::open(link.empty() ? device.path() : link, error);
    ASSERT_TRUE(lost.wire) << error;
    lost.wire->set_format({4800, 8, 'N', 1});
  }
  pc::rx_char c;
  lost.wire->readable(0);  // poll reports the hang-up
  EXPECT_FALSE(lost.wire->receive(c, 0));
  ASSERT_FALSE(lost.wire->present());
  lost.number = link.empty() ? lost.wire->name() : std::filesystem::read_symlink(link).string();
  lost.pty = pty_at(lost.number);
  if (!lost.pty) GTEST_SKIP() << "the number " << lost.number << " went to another program";
}

// Gives the wire several chances to reopen; whether it did.
bool reopens(host::tty_wire& w, int64_t from_us) {
  pc::rx_char c;
  for (int64_t t = from_us; t <= from_us + much_later_us && !w.present(); t += 500000) w.receive(c, t);
  w.transmit('x', from_us + much_later_us);
  return w.present();
}

struct way {
  const char* what;
  bool by_link;  // else the pty's own path
};
constexpr way ways[] = {{"its own path", false}, {"a link left pointing at it", true}};

// A station restarted on a pty that got the old number (a program holds it, no session has
// it): the wire takes it again and sets it up; it gets its settings back when the wire goes.
TEST(faults_pty_number, a_wire_takes_its_old_number_again_when_a_program_holds_it) {
  test::scratch_dir dir("pty_number");
  for (const way& how : ways) {
    SCOPED_TRACE(how.what);
    lost_number station;  // restarted on the old number
    lose_and_renumber(station, how.by_link ? dir.file("ttyUSB0") : "");
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_TRUE(reopens(*station.wire, 0)) << station.number << " is nobody's terminal";
    EXPECT_TRUE(test::raw_settings(station.pty->settings())) << "the wire set the pty up";
    station.wire.reset();
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), station.pty->settings()));
  }
}

// The old number is now someone's terminal (the controlling terminal of a session): the wire
// leaves it untouched and says so, once.
TEST(faults_pty_number, a_wire_refuses_its_old_number_when_it_is_a_sessions_terminal) {
  test::scratch_dir dir("pty_number");
  for (const way& how : ways) {
    SCOPED_TRACE(how.what);
    lost_number other;  // the number is someone else's pty now
    lose_and_renumber(other, how.by_link ? dir.file("ttyUSB0") : "");
    if (HasFatalFailure() || IsSkipped()) return;
    session_on shell(other.number);
    ASSERT_GT(shell.pid, 0) << "a session on " << other.number;
    const size_t told_before = host::notices_told().size();
    EXPECT_FALSE(reopens(*other.wire, 0)) << "the wire took " << other.number << ", session " << shell.pid
                                          << "'s terminal";
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other.pty->settings()))
        << "the stranger's terminal";
    const std::vector<std::string>& told = host::notices_told();
    ASSERT_EQ(told.size(), told_before + 1) << "told once, for every attempt";
    EXPECT_EQ(told.back(), other.wire->name() + ": the pty this line had is gone, and the pty with its number now is "
                                                "the terminal of session " + std::to_string(shell.pid) + " (" +
                               std::string(program_invocation_short_name).substr(0, 15) + "): not taken");
    other.wire.reset();
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other.pty->settings()));
  }
}

// The link, pointed at a new pty after the old one went, is followed; and when that one goes
// in turn, the link pointed back at the first number (someone else's pty now) is not.
TEST(faults_pty_number, a_link_pointed_at_a_new_pty_is_followed) {
  test::scratch_dir dir("pty_number");
  const std::string link = dir.file("ttyUSB0");
  lost_number lost;  // its pty keeps the first number taken, so the next pty has another
  lose_and_renumber(lost, link);
  if (HasFatalFailure() || IsSkipped()) return;
  std::unique_ptr<host::tty_wire>& w = lost.wire;
  const std::string& first = lost.number;
  session_on shell(first);  // and makes it someone's terminal
  ASSERT_GT(shell.pid, 0) << "a session on " << first;
  {
    test::far_end next;
    ASSERT_NE(next.path(), first);
    ASSERT_TRUE(test::repoint_link(link, next.path()));
    EXPECT_TRUE(reopens(*w, 0)) << "the link now leads to " << next.path();
    EXPECT_FALSE(test::same_settings(next.original(), next.settings())) << "the new pty is set up";
  }
  pc::rx_char c;
  w->readable(2 * much_later_us);
  EXPECT_FALSE(w->receive(c, 2 * much_later_us));
  ASSERT_FALSE(w->present());
  ASSERT_TRUE(test::repoint_link(link, first));
  EXPECT_FALSE(reopens(*w, 3 * much_later_us)) << "the link leads back to " << first << ", a session's terminal now";
  EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), lost.pty->settings()));
}

}  // namespace
