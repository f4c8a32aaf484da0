// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tty_wire.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/major.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <variant>

#include "host/pty_holder.h"
#include "host/signals.h"
#include "host/tty_termios.h"
#include "host/user_notice.h"
#include "host/waitable_fd.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr int64_t reopen_interval_us = 1000000;
constexpr int drain_limit_ms = 500;  // how long the clean-up lets queued output leave
constexpr int drain_step_ms = 10;
constexpr pc::modem_lines lines_up{true, true, true, false};

std::string busy_text(const std::string& path) {
  std::string who = tty_lock_holder(path);
  return std::string(std::strerror(EBUSY)) + " (held by " + (who.empty() ? "another program" : who) + ")";
}

// The kernel refused the open itself: a TIOCEXCL flag is set on the device. A program that
// holds it also holds its lock and is named; otherwise the flag was left by a program that
// ended without clearing it, and nobody is using the device.
std::string excl_text(const std::string& path) {
  if (!tty_lock_holder(path).empty()) return busy_text(path);
  return std::string(std::strerror(EBUSY)) + " (marked exclusive by a program that has ended; " +
         "no program holds it)";
}

constexpr const char* own_terminal_text = "this is the program's own terminal, not a serial line";

// A process's session and controlling terminal, from its stat file's sixth and seventh fields
// (the fourth and fifth after the command's closing parenthesis); terminal 0 for none.
struct session_terminal {
  long session = 0;
  dev_t terminal = 0;
};
session_terminal session_terminal_of(const char* stat_path) {
  std::FILE* f = std::fopen(stat_path, "re");
  if (!f) return {};
  char line[1024] = {};
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* after = got ? std::strrchr(line, ')') : nullptr;
  long session = 0;
  unsigned long tty_nr = 0;
  if (!after || std::sscanf(after, ") %*c %*d %*d %ld %lu", &session, &tty_nr) != 2 || tty_nr == 0) return {};
  return {session, makedev((tty_nr >> 8) & 0xfff, (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00))};
}

dev_t controlling_terminal() { return session_terminal_of("/proc/self/stat").terminal; }

// The session whose controlling terminal the device is, 0 when it is nobody's: every
// process's stat file is read, as no call on the device can tell (on a pty's slave the kernel
// answers TIOCGSID for the caller's own terminal only). Another user's processes may be
// hidden from us; their ptys are not ours, which is checked first.
long session_of_terminal(dev_t device) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  long found = 0;
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;  // not a process
    session_terminal st = session_terminal_of(("/proc/" + std::string(e->d_name) + "/stat").c_str());
    if (st.terminal == device) {
      found = st.session;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// The program's own terminal: its keys would go to the line and it could not be left.
bool is_own_terminal(dev_t device) {
  auto same = [&](int other) {
    struct stat o;
    return fstat(other, &o) == 0 && S_ISCHR(o.st_mode) && o.st_rdev == device;
  };
  const dev_t any_controlling_terminal = makedev(TTYAUX_MAJOR, 0);  // /dev/tty
  return device == any_controlling_terminal || device == controlling_terminal() || same(STDIN_FILENO) ||
         same(STDOUT_FILENO) || same(STDERR_FILENO);
}

// The kernel's consoles (/proc/consoles ends each line with the device's major:minor).
bool is_console(dev_t device) {
  std::FILE* f = std::fopen("/proc/consoles", "re");
  if (!f) return false;
  bool found = false;
  char line[256];
  while (!found && std::fgets(line, sizeof line, f)) {
    const char* last = std::strrchr(line, ' ');
    unsigned major_no = 0, minor_no = 0;
    if (last && std::sscanf(last, " %u:%u", &major_no, &minor_no) == 2)
      found = makedev(major_no, minor_no) == device;
  }
  std::fclose(f);
  return found;
}

// A real UART that nobody uses as the system console (taking that over would break it).
bool is_spare_uart(int fd) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type == PORT_UNKNOWN) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && !is_console(st.st_rdev);
}

bool is_pty_slave(dev_t device) {
  unsigned m = major(device);
  return m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

// Why the pty that has a lost pty's number now must not be taken: it is another user's,
// someone's login or terminal window (the controlling terminal of a session), or, unless a
// link made since leads to it, held by another program than the one that held the lost pty
// (the same program run with the same arguments again is a restarted station). Empty when it
// may be taken.
std::string stranger_pty_problem(const struct stat& st, const process_run& before, bool link_remade) {
  const std::string gone = "the pty this line had is gone, and the pty with its number now is ";
  if (st.st_uid != ::geteuid()) return gone + "another user's: not taken";
  if (long session = session_of_terminal(st.st_rdev)) {
    std::string leader = process_name(session);
    return gone + "the terminal of session " + std::to_string(session) + (leader.empty() ? "" : " (" + leader + ")") +
           ": not taken";
  }
  if (link_remade) return {};
  process_run now = pty_master_holder(st.st_rdev);
  if (now.same_program(before)) return {};
  if (now.pid == 0) return gone + "held by a program that cannot be seen: not taken";
  std::string who = process_name(now.pid);
  return gone + (who.empty() ? "another program's" : who + "'s") + " (pid " + std::to_string(now.pid) +
         "): not taken";
}

// The link the path is, as it is now (its inode, its change time and where it points), to
// tell a link made again, even to the same place, from one left as it was; empty for a path
// that is no link.
std::string link_mark(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  char target[4096];
  ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec) + ">" + (n > 0 ? std::string(target, size_t(n)) : std::string());
}

// Open and take the device, and tell which it is; -1 with a reason (or with *not_uart set) when
// that fails. A device that refuse has a reason against (a pty with a lost number that is
// not ours now) is let go untouched, with *refused set.
using refusal = std::function<std::string(const struct stat&)>;
int open_device(const std::string& path, tty_wire::accept which, std::string& error, bool* not_uart,
                termios& saved, dev_t& device, const refusal& refuse = nullptr, bool* refused = nullptr) {
  bool uart_only = which == tty_wire::accept::real_uart_only;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    // Someone else's TIOCEXCL answers EBUSY: the device exists and is in use.
    if (uart_only && e != EBUSY) {
      if (not_uart) *not_uart = true;
    } else {
      error = e == EBUSY ? excl_text(path) : std::strerror(e);
    }
    return -1;
  }
  auto fail = [&](std::string why) {
    ::close(fd);
    error = std::move(why);
    return -1;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (refuse) {
    if (std::string why = refuse(st); !why.empty()) {
      if (refused) *refused = true;
      return fail(why);
    }
  }
  device = st.st_rdev;
  if (!isatty(fd)) return fail("not a serial device");
  if (is_own_terminal(st.st_rdev)) return fail(own_terminal_text);
  if (uart_only && !is_spare_uart(fd)) {
    ::close(fd);
    if (not_uart) *not_uart = true;
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    return fail(e == EWOULDBLOCK ? busy_text(path) : std::strerror(e));
  }
  // Exclusive through the lock alone, which the kernel lets go with the process however it
  // ends; a TIOCEXCL flag would stay behind a program killed with SIGKILL.
  if (tcgetattr(fd, &saved) != 0) return fail("not a serial device");
  signals_guard_device(fd, saved);  // a crash puts the settings back too
  return fd;
}

}  // namespace

std::unique_ptr<tty_wire> tty_wire::open(const std::string& path, std::string& error, accept which,
                                         bool* not_uart) {
  error.clear();
  if (not_uart) *not_uart = false;
  termios saved;
  dev_t device = 0;
  int fd = open_device(path, which, error, not_uart, saved, device);
  if (fd < 0) return nullptr;
  std::unique_ptr<tty_wire> wire(new tty_wire(path, fd, saved));
  wire->took(device);
  return wire;
}

// What a lost pty's number is checked against later: who held the pty's other side, and the
// link (if any) that led to it.
void tty_wire::took(dev_t device) {
  device_ = device;
  holder_ = is_pty_slave(device) ? pty_master_holder(device) : process_run{};
  link_mark_ = link_mark(path_);
}

tty_wire::tty_wire(std::string path, int fd, const termios& saved)
    : path_(std::move(path)), fd_(fd), saved_(saved) {
  set_up();
}

tty_wire::~tty_wire() { shut(); }

void tty_wire::set_up() {
  int bits = 0;
  lines_refused_ = ioctl(fd_, TIOCMGET, &bits) != 0 && (errno == ENOTTY || errno == EINVAL);
  apply_format();
  apply_control();
  if (break_on_) ioctl(fd_, TIOCSBRK);
}

void tty_wire::apply_format() {
  if (fd_ < 0) return;
  termios t = tty_raw_termios(saved_);
  if (format_given_) tty_apply_format(t, format_);
  bool custom = format_given_ && format_.baud != 0 && tty_standard_speed(format_.baud) == B0;
  termios now;
  if (custom && tcgetattr(fd_, &now) == 0) {
    // Keep the speed the device has for this step, rather than fall back to its original one
    // for a moment; termios2 sets the new speed next.
    constexpr tcflag_t speed_bits = CBAUD | CIBAUD;
    t.c_cflag = (t.c_cflag & ~speed_bits) | (now.c_cflag & speed_bits);
  }
  tcsetattr(fd_, TCSANOW, &t);
  if (custom) tty_set_custom_speed(fd_, format_.baud);
}

void tty_wire::apply_control() {
  if (fd_ < 0 || lines_refused_) return;
  int on = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
  int off = (dtr_ ? 0 : TIOCM_DTR) | (rts_ ? 0 : TIOCM_RTS);
  if (on) ioctl(fd_, TIOCMBIS, &on);
  if (off) ioctl(fd_, TIOCMBIC, &off);
}

void tty_wire::set(const pc::line_setting& setting) {
  std::visit([this](const auto& s) { apply(s); }, setting);
}

void tty_wire::apply(const pc::line_format& format) {
  if (format_given_ && format == format_) return;
  format_ = format;
  format_given_ = true;
  apply_format();
}

void tty_wire::apply(pc::line_control wanted) {
  dtr_ = wanted.dtr;
  rts_ = wanted.rts;
  apply_control();
}

pc::modem_lines tty_wire::modem() {
  if (fd_ < 0) return {};  // nothing is there to raise a line
  if (lines_refused_) return lines_up;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) {
    if (errno != ENOTTY && errno != EINVAL) return last_lines_;
    lines_refused_ = true;
    return lines_up;
  }
  last_lines_ = {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
                 (bits & TIOCM_RNG) != 0};
  return last_lines_;
}

void tty_wire::apply(pc::line_break brk) {
  break_on_ = brk.on;
  if (fd_ >= 0) ioctl(fd_, brk.on ? TIOCSBRK : TIOCCBRK);
}

void tty_wire::transmit(uint8_t ch, int64_t now_us) {
  if (fd_ < 0) try_reopen(now_us);
  if (fd_ < 0) return;
  const char byte = char(ch);
  out_.append({&byte, 1});  // a device that takes nothing loses what overflows
  flush_output(now_us);
}

bool tty_wire::receive(pc::rx_char& out, int64_t now_us) {
  if (fd_ < 0) return false;
  if (!out_.empty()) flush_output(now_us);
  if (fd_ < 0) return false;
  bool parity_on = format_given_ && format_.parity != 'N';
  while (!in_.empty())
    if (marks_.feed(in_.take(), parity_on, out)) return true;
  return false;
}

void tty_wire::readable(int64_t now_us) {
  if (fd_ < 0) return;
  if (!out_.empty()) flush_output(now_us);
  if (fd_ < 0) return;
  std::span<uint8_t> room = in_.room();
  if (room.empty()) return;
  ssize_t n = ::read(fd_, room.data(), room.size());
  if (n > 0) {
    in_.filled(size_t(n));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // 0 is a hang-up (VMIN is 1, so "no data" is EAGAIN); EIO, ENXIO: the device is gone.
  lost(now_us);
}

pc::wire_outlook tty_wire::outlook() const {
  return {.buffered = in_.waiting(),
          .watch = fd_waitable(fd_),
          .step_us = fd_ < 0 && !shut_ ? next_reopen_us_ : pc::no_event,
          .modem_fixed = fd_ >= 0 && lines_refused_};
}

void tty_wire::flush_output(int64_t now_us) {
  if (fd_ >= 0 && !out_.drain([this](const char* p, size_t n) { return ::write(fd_, p, n); }))
    lost(now_us);
}

// The one way out for a device that has gone away, whichever call found it: the descriptor is
// closed, what was in flight is dropped as the line drops it, a pty's number is remembered,
// and the path is looked at again no sooner than a second on.
void tty_wire::lost(int64_t now_us) {
  ::close(fd_);
  fd_ = -1;
  if (is_pty_slave(device_)) {
    auto same = [&](const lost_pty& p) { return p.device == device_; };
    auto was = std::find_if(lost_ptys_.begin(), lost_ptys_.end(), same);
    if (was == lost_ptys_.end()) was = lost_ptys_.insert(lost_ptys_.end(), {device_, {}});
    was->holder = holder_;
  }
  in_.clear();
  marks_.reset();
  out_.clear();
  next_reopen_us_ = now_us + reopen_interval_us;
}

void tty_wire::wipe_spent() {
  in_.wipe_spent();
  out_.wipe_spent();
}

void tty_wire::try_reopen(int64_t now_us) {
  if (shut_ || now_us < next_reopen_us_) return;
  next_reopen_us_ = now_us + reopen_interval_us;
  std::string error;
  termios saved;
  dev_t device = 0;
  bool stranger = false;
  const bool link_remade = link_mark(path_) != link_mark_;
  auto not_ours = [&](const struct stat& st) -> std::string {
    if (!S_ISCHR(st.st_mode) || !is_pty_slave(st.st_rdev)) return {};
    for (const lost_pty& p : lost_ptys_)
      if (p.device == st.st_rdev) return stranger_pty_problem(st, p.holder, link_remade);
    return {};
  };
  int fd = open_device(path_, accept::any_tty, error, nullptr, saved, device, not_ours, &stranger);
  // A device not back yet is not news; a stranger's pty where the line's was is (once).
  if (fd < 0 && stranger) notice_user(path_ + ": " + error);
  if (fd < 0) return;
  fd_ = fd;
  saved_ = saved;
  took(device);
  set_up();
}

void tty_wire::shut() {
  if (shut_) return;
  shut_ = true;
  flush_output(next_reopen_us_);  // a device found gone now is not looked for again
  if (fd_ < 0) return;
  if (break_on_) ioctl(fd_, TIOCCBRK);
  // Let what the program sent last leave at its speed before the old settings come back.
  for (int waited = 0; waited < drain_limit_ms; waited += drain_step_ms) {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    ::poll(nullptr, 0, drain_step_ms);
  }
  tcsetattr(fd_, TCSANOW, &saved_);
  ::close(fd_);
  fd_ = -1;
}

int tty_open_device(const std::string& path, std::string& error, termios& saved) {
  dev_t device = 0;
  return open_device(path, tty_wire::accept::any_tty, error, nullptr, saved, device);
}

std::string tty_known_problem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return "not a serial device";
  if (access(path.c_str(), R_OK | W_OK) != 0) return std::strerror(errno);
  if (is_own_terminal(st.st_rdev)) return own_terminal_text;
  return {};
}

std::string tty_lock_holder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  std::FILE* f = std::fopen("/proc/locks", "re");
  if (!f) return {};
  long holder = -1;
  char line[256];
  // "1: FLOCK  ADVISORY  WRITE 812 00:1b:3 0 EOF"; waiting requests carry "->" and are skipped.
  while (holder < 0 && std::fgets(line, sizeof line, f)) {
    if (std::strstr(line, "->")) continue;
    long pid = 0;
    unsigned major_no = 0, minor_no = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*d: %*s %*s %*s %ld %x:%x:%lu", &pid, &major_no, &minor_no, &inode) == 4 &&
        inode == st.st_ino && makedev(major_no, minor_no) == st.st_dev)
      holder = pid;
  }
  std::fclose(f);
  if (holder < 0) return {};
  if (holder == long(getpid())) return "this program";
  std::string who = process_name(holder);
  return (who.empty() ? "" : who + ", ") + "pid " + std::to_string(holder);
}

}  // namespace host
