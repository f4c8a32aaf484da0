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

// The mapping of --line-file into inv.line: the first line of a regular file (read as a
// profile is), at most mapping_size_max bytes; false with the reason in error. Nothing to do
// without --line-file. The fleet hands a station a mapping that holds a secret this way.
bool read_line_file(invocation& inv, std::string& error);

// status_done, or status_usage with the reason in error.
int prepare(const invocation& inv, prepared& p, std::string& error);

// An exit status.
int run_station(const invocation& inv, prepared& p, std::string& out, std::string& err);

// The last words of a run that a second signal ends at once (sig: the first one), said in
// place of what run_station would have said: the audit lines of the command in flight, what
// it has printed so far with, for apply and set with --json, the JSON result of what was done
// (status 128 + sig), the warning on standard error, and on the progress descriptor that the
// station may be left unlocked when it may.
void last_words(int sig);

}  // namespace stationctl
