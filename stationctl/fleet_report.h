// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a fleet run: the table for people, the JSON lines for scripts, the exit status.
//
// The table has one row per station in the file's order: its name, its outcome (done,
// failed, interrupted, not started), its exit status, its time and the reason of a failure
// in the station's own words; a count of each outcome follows. Each JSON line is one object
// of share/kirsa/stationctl-1.schema.json: "schema", "station", "mapping", "outcome" (done,
// failed, interrupted, not_started), "status" (null when it has none), "seconds" (null when it
// never started), "reason" when it failed or may be left unlocked, "step" (where it was) when
// it was interrupted, and "result" with
// the single-station program's own JSON object when it printed one. A line per station and
// the exit status of the worst one are what an orchestrator running fleets on several hosts
// needs to gather them.
#pragma once

#include <string>
#include <vector>

#include "stationctl/fleet_run.h"

namespace stationctl {

// The table, every line ended by a newline.
std::string fleet_table(const std::vector<fleet_station>& stations, const fleet_result& run);

// One JSON object per station, one a line.
std::string fleet_json_lines(const std::vector<fleet_station>& stations, const fleet_result& run);

// A line for standard error naming each station that may be left unlocked (a second signal
// ended it at once), or nothing.
std::string fleet_warnings(const std::vector<fleet_station>& stations, const fleet_result& run);

// Every station's standard output, each under a line with its name (the stations that printed
// nothing are left out).
std::string fleet_outputs(const std::vector<fleet_station>& stations, const fleet_result& run);

// 0 when every station is done; otherwise the highest status among the stations that ended
// on their own. A stopped run says so by dying of its signal, not by this number.
int fleet_exit_status(const fleet_result& run);

}  // namespace stationctl
