// SPDX-License-Identifier: GPL-2.0-or-later
// What the operator sees while a fleet runs, on standard error.
//
// On a terminal: one line per station (its name, its step, the step's time against what the
// station expects of it), updated in place, and a summary line below; the block is drawn
// again at most ten times a second and only from the start of its own lines (cursor up, each
// line cleared to its end), never wider than the terminal so that no line wraps and the count
// of lines to go back up stays true. A fleet taller than the terminal shows its running
// stations and a count of the others. The block is wiped at the end, for the table.
// Off a terminal: one line per event (a start, a step, an end, a stop), with the time since
// the fleet started, for a log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stationctl/fleet_run.h"

namespace stationctl {

class fleet_display : public fleet_view {
 public:
  // Wipes what it left on the terminal (nothing for the event lines).
  virtual void close() = 0;
};

// The display for descriptor fd: in place when fd is a terminal, event lines otherwise.
std::unique_ptr<fleet_display> fleet_display_for(int fd, const std::vector<fleet_station>& stations);

// The live block's lines for a terminal of cols columns and rows rows, summary last.
std::vector<std::string> fleet_live_lines(const std::vector<fleet_station>& stations, const fleet_result& run,
                                          fleet_clock::time_point now, int cols, int rows);

// "12.3 s": seconds with one decimal.
std::string fleet_seconds(fleet_clock::duration d);

}  // namespace stationctl
