#include "host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile sig_atomic_t caught = 0;
int pipe_fds[2] = {-1, -1};

void note_signal(int sig) {
  int saved_errno = errno;
  if (caught == 0) caught = sig;
  char byte = 1;
  if (pipe_fds[1] >= 0) (void)!::write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

bool signals_install() {
  if (pipe_fds[0] < 0 && ::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = note_signal;
  sigfillset(&sa.sa_mask);
  // No SA_RESTART: a wait in poll returns at once and the machine looks at the note.
  sa.sa_flags = 0;
  for (int sig : ending_signals) sigaction(sig, &sa, nullptr);
  return true;
}

int signals_caught() { return caught; }
int signals_fd() { return pipe_fds[0]; }

void signals_die(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // only if something else keeps the signal from ending the process
}

}  // namespace host
