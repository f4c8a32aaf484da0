// SPDX-License-Identifier: GPL-2.0-or-later
// The host's calendar, from which the BIOS starts its date and time of day at power-on (unless
// pc::machine_config::calendar_start_s gives one). The host side installs an implementation
// (host/posix_calendar.h on POSIX); one for another system needs no change in pc/.
#pragma once

#include <cstdint>

namespace pc {

class host_calendar {
 public:
  virtual ~host_calendar() = default;
  // The local date and time now, in seconds since 1970-01-01 00:00 counted as if local time
  // were UTC (as machine_config::calendar_start_s counts it).
  virtual int64_t local_seconds_now() = 0;
};

// Installs the host's calendar (nullptr: none) and returns the one it replaces. It outlives
// every machine that uses it.
host_calendar* install_host_calendar(host_calendar* calendar);

namespace detail {
// The installed calendar; throws std::logic_error when the host installed none.
host_calendar& installed_host_calendar();
}  // namespace detail

}  // namespace pc
