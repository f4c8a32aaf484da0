// SPDX-License-Identifier: GPL-2.0-or-later
// Making a station's settings those of a profile: the differences between the profile and the
// station's report, sent as the console's commands send them, in the console's order, and the
// report read once more at the end to check that every value was taken.
//
// One command per setting, except the channel positions: the sixteen are written by one
// trunk run (the console's eleven lines), carrying the profile's positions and the station's
// others. The АОН number is not in the report: when the profile has it, it is always sent and
// cannot be checked. The first command the station does not confirm ends the run (the rest is
// not sent), as a failed line ends the console's list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stationctl/audit.h"
#include "stationctl/settings.h"

namespace stationctl {

struct difference {
  int setting;
  std::optional<int> old_value;  // none when the report does not show it
  int new_value;
};

// What wanted changes on a station whose report shows current, in the console's order.
std::vector<difference> differences(const profile& wanted, const profile& current);

// "name: old -> new" lines, for --dry-run.
std::string differences_text(const std::vector<difference>& diffs);

struct apply_outcome {
  int status = 0;                    // an exit_status
  std::vector<std::string> changed;  // settings confirmed and shown taken by the report after them
  std::vector<std::string> sent;     // settings confirmed ("Ok") but not checked by a report
  std::vector<std::string> failed;   // settings not confirmed, cut short or not taken
  std::string reason;                // one line, when status is not status_done
};

// Sends the differences to the connected, unlocked station and checks its report afterwards;
// every change sent goes to the audit trail. A signal ends the run between two lines: the
// command it cut is "interrupted", nothing more is sent, and there is no check (status 128 +
// the signal). A change is made once the station has confirmed its store command (or the
// command that applies it): a command cut short or not confirmed after that line is "stored"
// in the audit trail and sent in the outcome. A report after the changes that cannot be read
// leaves them unchecked (sent).
apply_outcome apply_differences(const profile& wanted, const std::vector<difference>& diffs, audit_trail& audit,
                                const std::string& port, const std::string& serial);

// For the last words of a program that a second signal ends at once, signal sig first: the
// audit lines of the command in flight ("stored" when the station had confirmed the line that
// makes its change, "interrupted" otherwise), and what the run has done, with status 128 + sig
// (nothing when no changes are being sent).
apply_outcome changes_ended_at_once(int sig);

// The outcome as one JSON object on one line.
std::string outcome_json(const apply_outcome& outcome);

}  // namespace stationctl
