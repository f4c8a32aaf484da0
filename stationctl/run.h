// SPDX-License-Identifier: GPL-2.0-or-later
// One station's run, in two halves. prepare does everything that needs no station and may
// refuse: the profile read (or the set arguments), the password, the audit trail; nothing is
// sent before it has succeeded. run_station then works on the booted machine: it connects,
// reads, unlocks, sends and checks through the console's code, lets the station go, and says
// what happened on out (the result) and err (one line for a failure).
#pragma once

#include <string>
#include <vector>

#include "stationctl/audit.h"
#include "stationctl/command_line.h"
#include "stationctl/password.h"
#include "stationctl/settings.h"

namespace stationctl {

struct prepared {
  profile wanted;            // apply and set
  password_buffer password;  // apply and set, unless --dry-run; wiped by run_station
  audit_trail audit;
  std::vector<std::string> warnings;  // said on standard error before the run
  ~prepared();
};

// The settings apply (its profile) or set (its KEY=VALUE words) asks for; false with the
// reason in error. prepare starts with it; the fleet checks a command once with it.
bool read_wanted(const invocation& inv, profile& wanted, std::string& error);

// status_done, or status_usage with the reason in error.
int prepare(const invocation& inv, prepared& p, std::string& error);

// An exit status.
int run_station(const invocation& inv, prepared& p, std::string& out, std::string& err);

}  // namespace stationctl
