// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t ending_count = 0;
volatile sig_atomic_t stop_noted = 0;
volatile sig_atomic_t continued = 0;
int pipe_fds[2] = {-1, -1};

// What the crash handler restores, filled in beforehand by ordinary code; an entry counts
// only while its flag is set, and the flag is set last.
struct terminal_guard {
  volatile sig_atomic_t set = 0;
  int in_fd = -1, out_fd = -1;
  termios saved{};
  char leave[leave_limit] = {};
  size_t leave_len = 0;
};
struct device_guard {
  volatile sig_atomic_t set = 0;
  int fd = -1;
  dev_t rdev = 0;
  ino_t ino = 0;
  termios saved{};
};
constexpr int device_slots = 8;

terminal_guard the_terminal;
device_guard devices[device_slots];

// Words kept for after the screen (a port that could not be opened), for the crash handler to
// write to standard error once the terminal is back; swapped between two buffers so that the
// handler never reads one being filled.
struct farewell_text {
  char text[farewell_limit] = {};
  size_t len = 0;
};
farewell_text farewells[2];
volatile sig_atomic_t farewell_shown = -1;

void write_all(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) {
      p += n;
      left -= size_t(n);
    }
  }
}

void wake() {
  char byte = 1;
  if (pipe_fds[1] >= 0) (void)!::write(pipe_fds[1], &byte, 1);
}

void note_ending(int sig) {
  int saved_errno = errno;
  if (caught == 0) caught = sig;
  if (ending_count < 2) ending_count = ending_count + 1;  // only "one" and "more" matter
  wake();
  errno = saved_errno;
}

void note_stop(int sig) {
  int saved_errno = errno;
  stop_noted = sig;
  wake();
  errno = saved_errno;
}

void note_continue(int) {
  int saved_errno = errno;
  continued = 1;
  wake();
  errno = saved_errno;
}

bool same_device(const device_guard& d) {
  struct stat st {};
  return ::fstat(d.fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == d.rdev && st.st_ino == d.ino;
}

// Async-signal-safe: write, tcsetattr and fstat only, on what was prepared. A device's lock is
// flock alone, which the kernel lets go with the process; no exclusive flag is ever set.
void restore_in_handler() {
  for (device_guard& d : devices) {
    if (!d.set || !same_device(d)) continue;
    ::tcsetattr(d.fd, TCSANOW, &d.saved);
  }
  if (the_terminal.set) {
    write_all(the_terminal.out_fd, the_terminal.leave, the_terminal.leave_len);
    ::tcsetattr(the_terminal.in_fd, TCSAFLUSH, &the_terminal.saved);
  }
  if (int shown = farewell_shown; shown >= 0) write_all(STDERR_FILENO, farewells[shown].text, farewells[shown].len);
}

// The handler's disposition was reset on entry (SA_RESETHAND): the signal raised again here is
// delivered with its default action as soon as the handler returns (a fault also recurs).
void on_crash(int sig) {
  int saved_errno = errno;
  restore_in_handler();
  ::raise(sig);
  errno = saved_errno;
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void set_default(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

bool signals_install() {
  if (pipe_fds[0] < 0 && ::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  // No SA_RESTART for the notes: a wait in poll returns at once and the machine looks at them.
  for (int sig : ending_signals) handle(sig, note_ending, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, note_ending, 0);
  for (int sig : stop_signals) handle(sig, note_stop, 0);
  handle(SIGCONT, note_continue, SA_RESTART);
  for (int sig : crash_signals) handle(sig, on_crash, SA_RESETHAND);
  for (int sig : ignored_signals) {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  return true;
}

int signals_caught() { return caught; }
int signals_ending_count() { return ending_count; }
int signals_fd() { return pipe_fds[0]; }
void signals_wake() { wake(); }

void signals_drain() {
  char bytes[64];
  while (pipe_fds[0] >= 0 && ::read(pipe_fds[0], bytes, sizeof bytes) > 0) {
  }
}

void signals_die(int sig) {
  set_default(sig);
  unblock(sig);
  ::raise(sig);
  ::_exit(128 + sig);  // only if something else keeps the signal from ending the process
}

int signals_stop_noted() { return stop_noted; }

bool signals_take_continue() {
  bool was = continued;
  continued = 0;
  return was;
}

void signals_stop(int sig, int terminal_fd) {
  stop_noted = 0;
  for (;;) {
    continued = 0;
    set_default(sig);
    unblock(sig);
    ::raise(sig);  // the process stops here, unless its process group is orphaned
    handle(sig, note_stop, 0);
    if (!continued) break;  // the stop was discarded: there is nobody to continue it
    if (terminal_fd < 0 || ::tcgetpgrp(terminal_fd) == ::getpgrp()) break;
    sig = SIGTTOU;  // continued in the background: the terminal is not ours to take yet
  }
  stop_noted = 0;
  continued = 0;  // this continue is the caller's to act on, not a later safe point's
}

void signals_guard_terminal(int in_fd, int out_fd, const termios& saved, std::string_view leave) {
  the_terminal.set = 0;
  the_terminal.in_fd = in_fd;
  the_terminal.out_fd = out_fd;
  the_terminal.saved = saved;
  the_terminal.leave_len = std::min(leave.size(), leave_limit);
  std::memcpy(the_terminal.leave, leave.data(), the_terminal.leave_len);
  the_terminal.set = 1;
}

void signals_release_terminal() { the_terminal.set = 0; }

void signals_guard_farewell(std::string_view text) {
  if (text.empty()) {
    farewell_shown = -1;
    return;
  }
  const int next = farewell_shown == 0 ? 1 : 0;
  farewells[next].len = std::min(text.size(), farewell_limit);
  std::memcpy(farewells[next].text, text.data(), farewells[next].len);
  farewell_shown = next;
}

void signals_guard_device(int fd, const termios& saved) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  device_guard* slot = nullptr;
  for (device_guard& d : devices)
    if (d.set && d.fd == fd) slot = &d;
  for (device_guard& d : devices)
    if (!slot && (!d.set || !same_device(d))) slot = &d;
  if (!slot) return;
  slot->set = 0;
  slot->fd = fd;
  slot->rdev = st.st_rdev;
  slot->ino = st.st_ino;
  slot->saved = saved;
  slot->set = 1;
}

}  // namespace host
