// SPDX-License-Identifier: GPL-2.0-or-later
// Which programs hold the other side of a pty, as /proc shows them.
//
// A pty's slave (/dev/pts/N) says nothing of who made it. The program that did holds the
// master: a descriptor of /dev/ptmx whose fdinfo gives the pty's number as tty-index. Every
// process's descriptors are looked at; a process of another user may be hidden, and so is
// what it holds.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// A process as a program run: its executable and its arguments; pid 0 for none known.
struct process_run {
  long pid = 0;
  std::string exe;      // the executable's path
  std::string cmdline;  // the arguments, each ended by a NUL
  // The same program run the same way (a restart of it), whatever its pid.
  bool same_program(const process_run& other) const { return !exe.empty() && exe == other.exe && cmdline == other.cmdline; }
};

// The process that holds the master of the pty whose slave device is slave (the newest, when
// several do); pid 0 when none can be seen (or slave is no pty).
process_run pty_master_holder(dev_t slave);

// A process's name, as anyone may have set it, with control characters shown as ^X; empty
// when it cannot be read.
std::string process_name(long pid);

}  // namespace host
