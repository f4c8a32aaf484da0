// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace stationctl {

namespace {

// Our ends stay clear of the child's 0..3 so that no dup2 in the child lands on its own source.
constexpr int lowest_kept_fd = 10;

int move_high(int fd) {
  if (fd < 0 || fd >= lowest_kept_fd) return fd;
  int high = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_kept_fd);
  ::close(fd);
  return high;
}

struct pipe_ends {
  int read = -1, write = -1;
  bool make() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = move_high(fds[0]);
    write = move_high(fds[1]);
    return read >= 0 && write >= 0 && ::fcntl(read, F_SETFL, O_NONBLOCK) == 0;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  void close_both() {
    close_write();
    if (read >= 0) ::close(read);
    read = -1;
  }
};

}  // namespace

fleet_child::~fleet_child() {
  if (!reaped_) {
    signal(SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  close_all();
}

void fleet_child::close_all() {
  for (int* fd : {&pidfd_, &out_, &err_, &progress_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

int fleet_memory_file(std::string_view text) {
  int fd = ::memfd_create("stationctl", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::write(fd, "\n", 1) == 1;
  if (ok) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  if (!ok && fd >= 0) ::close(fd);
  return ok ? fd : -1;
}

bool fleet_child::start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                        int password_fd, int line_fd) {
  pipe_ends out, err, progress;
  if (!out.make() || !err.make() || !progress.make()) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (pipe_ends* p : {&out, &err, &progress}) p->close_both();
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  posix_spawn_file_actions_adddup2(&actions, progress.write, fleet_progress_fd);
  // The descriptors below the last one handed on are taken, so that none of the fleet's own
  // stands there in the child.
  if (password_fd >= 0) posix_spawn_file_actions_adddup2(&actions, password_fd, fleet_password_fd);
  else if (line_fd >= 0) posix_spawn_file_actions_addopen(&actions, fleet_password_fd, "/dev/null", O_RDONLY, 0);
  if (line_fd >= 0) posix_spawn_file_actions_adddup2(&actions, line_fd, fleet_line_fd);
  int last = line_fd >= 0 ? fleet_line_fd : password_fd >= 0 ? fleet_password_fd : fleet_progress_fd;
  // Whatever the fleet inherited (a device, a lock, another test's pty) is not the child's.
  posix_spawn_file_actions_addclosefrom_np(&actions, last + 1);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  for (pipe_ends* p : {&out, &err, &progress}) p->close_write();
  if (failed != 0) {
    error = "cannot run " + program + ": " + std::strerror(failed);
    for (pipe_ends* p : {&out, &err, &progress}) p->close_both();
    return false;
  }
  pid_ = pid;
  reaped_ = false;
  out_ = out.read;
  err_ = err.read;
  progress_ = progress.read;
  pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) {
    error = std::string("cannot watch the station's process: ") + std::strerror(errno);
    return false;  // the destructor ends and reaps it
  }
  return true;
}

void fleet_child::read_some(int fd, std::string& text) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    for (int* mine : {&out_, &err_, &progress_})
      if (*mine == fd) *mine = -1;
    ::close(fd);
    return;
  }
}

void fleet_child::signal(int sig) const {
  if (!reaped_) ::kill(-pid_, sig);
}

bool fleet_child::reap(int& wait_status) {
  if (reaped_) return false;
  if (::waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
  reaped_ = true;
  ::close(pidfd_);
  pidfd_ = -1;
  return true;
}

}  // namespace stationctl
