// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's host loop on a POSIX system: waitables are file descriptors, the wait is one
// ppoll, the clock CLOCK_MONOTONIC. A hang-up or an error on a descriptor (POLLHUP, POLLERR,
// POLLNVAL) is reported as hung up; a signal caught during the wait ends it.
#pragma once

#include "pc/host_loop.h"

namespace host {

// The process's one loop; it keeps no state between calls but its storage.
pc::host_loop& posix_loop();

}  // namespace host
