// SPDX-License-Identifier: GPL-2.0-or-later
// Running the single-station program for every station of a fleet, at most `jobs` at once.
//
// One loop in poll: the stop descriptor, and for every running station its exit (pidfd), its
// standard output (kept whole), its standard error (its last line is the reason of a failure)
// and its progress lines ("<step>\t<expected seconds>"). A station's end, whatever it is,
// starts the next one waiting, so one failure never holds the others back. A stop (the
// operator's SIGINT or SIGTERM) starts nothing more and sends every running station SIGTERM
// or SIGINT as it came, so each finishes the line it is sending and lets its station go as the
// console does; a second stop is passed on the same way, and ends them at once. One that is
// still there after the grace time is killed. Stations never started stay "not started"; an
// interrupted one keeps the step it was at when the stop was passed on, not the release after.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "stationctl/fleet_stations.h"

namespace stationctl {

using fleet_clock = std::chrono::steady_clock;

enum class fleet_outcome { not_started, running, done, failed, interrupted };

struct fleet_station_run {
  fleet_outcome outcome = fleet_outcome::not_started;
  int status = -1;  // its exit status; 128 + N when it died of signal N; -1 while it has none
  std::string step;              // the last step it reported; once interrupted, the one it was at
  bool left_unlocked = false;    // it said a second signal ended it with its station perhaps unlocked
  double step_expected = 0;      // seconds, as it expects them
  fleet_clock::time_point started, step_started, ended;
  std::string out;     // its standard output
  std::string reason;  // the last line of its standard error
};

struct fleet_plan {
  std::vector<fleet_station> stations;
  std::string program;                                            // the single-station program
  std::function<std::vector<std::string>(const fleet_station&)> args;  // its argv, name first
  size_t jobs = 0;                                                // 0: all at once
  int password_fd = -1;  // handed to every station as fleet_password_fd, when not -1
  // A station's text to hand on as fleet_line_fd (its mapping, when that holds a secret), or
  // empty; may be left empty.
  std::function<std::string(const fleet_station&)> line_text;
  // After a stop, before SIGKILL: room for a search to end (each port's probe and restarts),
  // the line in flight, and the release.
  int grace_ms = 120000;
  int tick_ms = 250;
};

// What stops a run: stop_fd becomes readable, signal() says which signal it was, count() how
// many have come (a second one is passed on too, and ends the stations at once).
struct fleet_stop {
  int fd = -1;
  std::function<int()> signal;
  std::function<int()> count = {};
};

struct fleet_result {
  std::vector<fleet_station_run> runs;  // in the order of plan.stations
  fleet_clock::time_point started, ended;
  int stop_signal = 0;  // the signal that stopped the run, or 0
};

// What the display is told while the fleet runs; it reads the stations' state from the result.
class fleet_view {
 public:
  virtual ~fleet_view() = default;
  virtual void started(const fleet_result& run, size_t station) = 0;
  virtual void stepped(const fleet_result& run, size_t station) = 0;
  virtual void finished(const fleet_result& run, size_t station) = 0;
  // A stop came: sig is the signal.
  virtual void stopping(const fleet_result& run, int sig) = 0;
  // Now and then, and after every event: time to refresh.
  virtual void tick(const fleet_result& run) = 0;
};

fleet_result fleet_run(const fleet_plan& plan, const fleet_stop& stop, fleet_view& view);

}  // namespace stationctl
