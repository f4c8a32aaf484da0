// SPDX-License-Identifier: GPL-2.0-or-later
// One station's process in a fleet run: the single-station program, started with its
// standard input on /dev/null, its standard output, standard error and progress descriptor
// on pipes of ours, in a session of its own, with the default action for every signal.
//
// A session of its own: no controlling terminal, so the child can never stop on a read from
// the operator's terminal (a password prompt) or take a station's pty as its terminal, and
// the terminal's Ctrl-C reaches the fleet alone, which passes the stop on to every child in
// the same way whatever signal it got. Its exit is watched on a pidfd, so the fleet reaps
// exactly its own children and no other child of the process.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace stationctl {

// The descriptor the child writes its progress lines on.
constexpr int fleet_progress_fd = 3;
// The descriptor the child reads the fleet's password on, when the fleet has one to hand on.
constexpr int fleet_password_fd = 4;
// The descriptor the child reads its mapping on (--line-file), when that holds a secret.
constexpr int fleet_line_fd = 5;

// A sealed file in memory (close-on-exec) holding text and a line end, for a child to read as
// /dev/fd/N: a secret handed on this way is on no command line and in no environment. -1 when
// it cannot be made.
int fleet_memory_file(std::string_view text);

class fleet_child {
 public:
  fleet_child() = default;
  ~fleet_child();
  fleet_child(const fleet_child&) = delete;
  fleet_child& operator=(const fleet_child&) = delete;

  // Runs program with args (args[0] is the name it sees), with password_fd and line_fd (when
  // not -1) as its fleet_password_fd and fleet_line_fd; false with the reason in error.
  bool start(const std::string& program, const std::vector<std::string>& args, std::string& error,
             int password_fd = -1, int line_fd = -1);
  pid_t pid() const { return pid_; }
  // Readable once the child has ended.
  int exit_fd() const { return pidfd_; }
  // The read ends; -1 once it reached its end.
  int out_fd() const { return out_; }
  int err_fd() const { return err_; }
  int progress_fd() const { return progress_; }
  // Appends what can be read now from fd to text; closes it at its end.
  void read_some(int fd, std::string& text);
  // Sends sig to the child's session (its process group).
  void signal(int sig) const;
  // Once exit_fd is readable: reaps it (true) with its wait status.
  bool reap(int& wait_status);

 private:
  void close_all();
  pid_t pid_ = -1;
  int pidfd_ = -1, out_ = -1, err_ = -1, progress_ = -1;
  bool reaped_ = true;
};

}  // namespace stationctl
