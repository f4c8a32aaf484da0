// SPDX-License-Identifier: GPL-2.0-or-later
// Once a pty's far end is gone the kernel gives its number to the next pty anyone makes: a
// restarted station's pty, as often as not, or another program's, or a new terminal window. A
// wire takes the pty with its old number again only when its other side is held by the program
// that held the lost one, run the same way again, and never when it is the controlling
// terminal of a session (someone's shell); a link the wire was given is followed when it is
// made again, to a new pty or to the old number, and a link left as it was is no different
// from the pty's own path.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
  // The master goes to a program of its own: the test keeps no copy of it.
  void hand_over_master() {
    close(master);
    master = -1;
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// A child of the test's, killed when this goes (or at stop).
struct child {
  pid_t pid = -1;
  child() = default;
  child(const child&) = delete;
  child& operator=(const child&) = delete;
  ~child() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// A child in a session of its own with the pty as its controlling terminal, as a login shell
// or a terminal window's shell has it.
struct session_on : child {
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
};

// A program run with a pty's master as its descriptor 3 and no other descriptor of the
// test's, as a station holds the pty it serves.
struct holder : child {
  holder(int master, const std::vector<std::string>& args) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Out of the way of 3 and 4 first, then there, and the rest closed.
      int m = fcntl(master, F_DUPFD_CLOEXEC, 100), r = fcntl(ready[1], F_DUPFD_CLOEXEC, 100);
      if (m < 0 || r < 0 || dup2(m, 3) != 3 || dup3(r, 4, O_CLOEXEC) != 4) _exit(127);
      syscall(SYS_close_range, 5U, ~0U, 0U);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      (void)!write(4, "x", 1);  // the exec failed
      _exit(127);
    }
    close(ready[1]);
    char failed;
    // The pipe closes at the exec: from then on the program is what /proc shows.
    if (pid < 0 || read(ready[0], &failed, 1) != 0) stop();
    close(ready[0]);
  }
};

const std::vector<std::string> station_program = {"sleep", "3600"};

// The number of a /dev/pts path.
long number_of(const std::string& path) { return std::strtol(path.c_str() + path.rfind('/') + 1, nullptr, 10); }

// Makes ptys until one has the number path had; nullptr once the kernel gives a higher number
// (another program has taken it: the kernel gives the lowest free number).
std::unique_ptr<stranger> pty_at(const std::string& path) {
  std::vector<std::unique_ptr<stranger>> others;
  for (int tries = 0; tries < 64; ++tries) {
    auto s = std::make_unique<stranger>(test::cooked_device_settings());
    if (s->path == path) return s;
    if (s->path.empty() || number_of(s->path) > number_of(path)) return nullptr;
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

// The wire opened on a far end's own path (link empty) or on link pointed at it, while the
// far end is held by the station program when station is set (else by the test); the far end
// goes and the wire sees the hang-up; then ptys are made until one has its number, or
// another program has taken it (lost.pty stays empty).
void lose_once(lost_number& lost, const std::string& link, bool station) {
  {
    stranger device(test::cooked_device_settings());
    ASSERT_FALSE(device.path.empty());
    std::unique_ptr<holder> held;
    if (station) {
      held = std::make_unique<holder>(device.master, station_program);
      ASSERT_GT(held->pid, 0) << "the station program runs";
      device.hand_over_master();
    }
    std::string error;
    if (!link.empty()) {
      ASSERT_TRUE(test::repoint_link(link, device.path));
    }
    lost.wire = host::tty_wire::open(link.empty() ? device.path : link, error);
    ASSERT_TRUE(lost.wire) << error;
    lost.wire->set(pc::line_format{4800, 8, 'N', 1});
  }
  pc::rx_char c;
  lost.wire->readable(0);  // poll reports the hang-up
  EXPECT_FALSE(lost.wire->receive(c, 0));
  ASSERT_FALSE(lost.wire->present());
  lost.number = link.empty() ? lost.wire->name() : std::filesystem::read_symlink(link).string();
  lost.pty = pty_at(lost.number);
}

// A lost number made again, tried anew while other programs running beside the test take the
// number first; skips the test if they always do.
void lose_and_renumber(lost_number& lost, const std::string& link, bool station = false) {
  constexpr int attempts = 32;
  for (int i = 0; i < attempts && !lost.pty; ++i) {
    lose_once(lost, link, station);
    if (::testing::Test::HasFatalFailure()) return;
  }
  if (!lost.pty) GTEST_SKIP() << "the number " << lost.number << " went to another program " << attempts << " times";
}

// Gives the wire several chances to reopen; whether it did.
bool reopens(host::tty_wire& w, int64_t from_us) {
  pc::rx_char c;
  for (int64_t t = from_us; t <= from_us + much_later_us && !w.present(); t += 500000) w.receive(c, t);
  w.transmit('x', from_us + much_later_us);
  return w.present();
}

const std::string gone = ": the pty this line had is gone, and the pty with its number now is ";

// The station program held the wire's pty, and it went; the pty that has its number now is
// held by a program, and perhaps someone's terminal too.
struct renumbered {
  const char* what;
  bool by_link;       // the wire was given a link to the pty, else the pty's own path
  bool link_made;     // the link is made again, to the same number, once the new pty is there
  std::vector<std::string> program;  // which holds the new pty's master
  bool session;       // the new pty is a session's controlling terminal
  bool taken;
};
const std::vector<std::string> other_arguments = {"sleep", "3601"};
const std::vector<std::string> other_program = {"tail", "-f", "/dev/null"};
const renumbered cases[] = {
    {"the station restarted, by its own path", false, false, station_program, false, true},
    {"the station restarted, by a link left as it was", true, false, station_program, false, true},
    {"the same program with other arguments", false, false, other_arguments, false, false},
    {"another program, by its own path", false, false, other_program, false, false},
    {"another program, by a link left as it was", true, false, other_program, false, false},
    {"another program, by a link made again to it", true, true, other_program, false, true},
    {"the station restarted, and a session's terminal", false, false, station_program, true, false},
    {"a session's terminal, by a link made again to it", true, true, station_program, true, false},
};

TEST(faults_pty_number, a_lost_number_is_taken_again_only_from_the_program_that_had_it) {
  test::scratch_dir dir("pty_number");
  for (const renumbered& c : cases) {
    SCOPED_TRACE(c.what);
    lost_number lost;
    lose_and_renumber(lost, c.by_link ? dir.file("ttyUSB0") : "", true);
    if (HasFatalFailure() || IsSkipped()) return;
    holder now(lost.pty->master, c.program);
    ASSERT_GT(now.pid, 0) << "the new pty's program runs";
    lost.pty->hand_over_master();
    if (c.link_made) {
      ASSERT_TRUE(test::repoint_link(dir.file("ttyUSB0"), lost.number));
    }
    std::unique_ptr<session_on> shell;
    if (c.session) {
      shell = std::make_unique<session_on>(lost.number);
      ASSERT_GT(shell->pid, 0) << "a session on " << lost.number;
    }
    const size_t told_before = host::notices_told().size();
    EXPECT_EQ(reopens(*lost.wire, 0), c.taken) << lost.number;
    if (c.taken) {
      EXPECT_TRUE(test::raw_settings(lost.pty->settings())) << "the wire set the pty up";
      EXPECT_EQ(host::notices_told().size(), told_before);
    } else {
      EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), lost.pty->settings())) << "left untouched";
      const std::vector<std::string>& told = host::notices_told();
      ASSERT_EQ(told.size(), told_before + 1) << "told once, for every attempt";
      const std::string whose =
          c.session ? "the terminal of session " + std::to_string(shell->pid) + " (" +
                          std::string(program_invocation_short_name).substr(0, 15) + ")"
                    : c.program[0] + "'s (pid " + std::to_string(now.pid) + ")";
      EXPECT_EQ(told.back(), lost.wire->name() + gone + whose + ": not taken");
    }
    lost.wire.reset();
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), lost.pty->settings())) << "as it was found";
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
