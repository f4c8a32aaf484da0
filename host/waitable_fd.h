// SPDX-License-Identifier: GPL-2.0-or-later
// On this host a waitable is a file descriptor: what a wire hands the machine to wait on, and
// what the host loop polls.
#pragma once

#include "pc/waitable.h"

namespace host {

// -1 (no descriptor) is no waitable.
inline pc::waitable fd_waitable(int fd) { return pc::waitable{fd}; }
inline int waitable_fd(pc::waitable w) { return int(w.id); }

}  // namespace host
