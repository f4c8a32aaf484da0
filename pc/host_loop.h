// SPDX-License-Identifier: GPL-2.0-or-later
// The host below the machine: its clock and its one wait. The machine reads the time and waits
// for time and host input only through this, so that it runs wherever someone implements it
// (host/posix_loop.h: poll and CLOCK_MONOTONIC; a test's scripted host, with no descriptors at
// all). The machine owns no host object: it is given one in its configuration.
#pragma once

#include <cstdint>
#include <span>

#include "pc/waitable.h"

namespace pc {

// A waitable and what the host found on it in a wait or a look.
struct watched {
  waitable what;
  bool readable = false;  // something to read now
  bool hung_up = false;   // the far end has gone or the waitable failed: a read tells which
  bool ready() const { return readable || hung_up; }
};

class host_loop {
 public:
  // No deadline: a wait that lasts until a waitable is ready (or a signal comes).
  static constexpr int64_t forever = INT64_MAX;

  virtual ~host_loop() = default;
  // The host's monotonic clock in nanoseconds, from any origin; it never goes back.
  virtual int64_t now_ns() = 0;
  // Sleep until now_ns() reaches until_ns or one of list is ready, whichever comes first; a
  // signal caught meanwhile may end it sooner. Each entry says what was found on it (none on
  // a waitable that is none). True when any entry is ready.
  virtual bool wait(std::span<watched> list, int64_t until_ns) = 0;
  // The same without waiting: what is ready now.
  virtual bool look(std::span<watched> list) = 0;
};

}  // namespace pc
