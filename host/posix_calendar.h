// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's calendar (pc/host_calendar.h) on a POSIX system: the local time of the process's
// time zone (TZ, or the system's).
#pragma once

namespace host {

// Installs it for every machine of the process.
void install_posix_calendar();

}  // namespace host
