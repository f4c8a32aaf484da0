// SPDX-License-Identifier: GPL-2.0-or-later
// The scheduler's state, kept in the machine: the machine's time against the host's, the calm
// (until when nothing is due), and what the idle points lend to the host loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/device.h"
#include "pc/host_loop.h"

namespace pc::detail {

// Every device's agenda with its waitables, as the machine is about to wait or look: where
// each device's entries end in each list, and the first latest time.
struct planned_waitables {
  agenda::waitables fds;
  std::vector<size_t> wait_ends, look_ends, busy_look_ends;
  int64_t latest_us = no_event;
  int64_t clock_moves_us = no_event;  // when the clock a program reads moves next
  void clear() {
    fds.waits.clear();
    fds.looks.clear();
    fds.busy_looks.clear();
    fds.look_after_us.clear();
    wait_ends.clear();
    look_ends.clear();
    busy_look_ends.clear();
    latest_us = no_event;
    clock_moves_us = no_event;
  }
};

struct scheduler_state {
  host_loop* host = nullptr;    // the host's clock and wait (machine_config::host)
  int64_t host_start_ns = 0;    // real clock: the host's time at power-on
  int64_t now_us = 0;           // machine time
  int64_t last_activity_us = 0;
  // When the machine last heard from the host (a wait or a look), and how often a busy machine
  // looks (agenda::look_while_busy; no_event: never).
  int64_t last_host_look_us = 0;
  int64_t busy_look_every_us = no_event;
  int64_t waits = 0;
  bool replaying = false;       // handlers run at an earlier time than the host's
  // The program has read a clock since it last looked for a key: it may be waiting for a time.
  bool clock_watched = false;
  // Interrupt handlers run so far, and how many had run when the last idle point handed back to
  // the program: one that ran since may have changed what the program waits for.
  int64_t handlers_run = 0;
  int64_t handlers_seen = 0;
  // Nothing is due before this machine time: no device event, no tick. A safe point before it
  // only moves the clock; 0 when the devices must be looked at again.
  int64_t calm_until_us = 0;
  // A device accessed since: what it will do next is not in the calm yet. Its own accesses
  // bring it up to date anyway, so its next event is worked out only when another safe point
  // comes.
  const device* touched = nullptr;
  planned_waitables host_lists;  // kept between waits for its storage
  std::vector<std::function<void(int64_t)>> observers;
};

}  // namespace pc::detail
