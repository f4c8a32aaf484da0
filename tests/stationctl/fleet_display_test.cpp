// SPDX-License-Identifier: GPL-2.0-or-later
// The live block for a terminal and the event lines for a log.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stationctl/fleet_display.h"

namespace {

using namespace stationctl;
using namespace std::chrono_literals;

struct made_fleet {
  std::vector<fleet_station> stations;
  fleet_result result = [] {
    fleet_result r;
    r.started = fleet_clock::now();
    return r;
  }();
  fleet_clock::time_point now = result.started + 75s;
  void add(const std::string& name, fleet_outcome o, const std::string& step = "", double expected = 0,
           std::chrono::seconds step_for = 0s) {
    stations.push_back({name, "sim", "", int(stations.size() + 1)});
    fleet_station_run r;
    r.outcome = o;
    r.started = result.started;
    r.ended = result.started + 47s;
    r.step = step;
    r.step_expected = expected;
    r.step_started = now - step_for;
    r.status = o == fleet_outcome::failed ? 2 : o == fleet_outcome::done ? 0 : -1;
    r.reason = o == fleet_outcome::failed ? "no station found" : "";
    result.runs.push_back(r);
  }
};

TEST(fleet_display, one_line_per_station_and_a_summary_when_they_fit) {
  made_fleet f;
  f.add("north", fleet_outcome::running, "connecting COM1", 27, 12s);
  f.add("south-hill", fleet_outcome::done);
  f.add("east", fleet_outcome::failed);
  f.add("west", fleet_outcome::not_started);
  f.add("far", fleet_outcome::running, "", 0, 75s);
  EXPECT_EQ(fleet_live_lines(f.stations, f.result, f.now, 80, 24),
            (std::vector<std::string>{
                "north       connecting COM1              12 s of 27",
                "south-hill  done in 47 s",
                "east        failed (2): no station found",
                "west        waiting",
                "far         starting                     75 s",
                "2 running, 1 done, 1 failed, 1 waiting - 1:15",
            }));
}

TEST(fleet_display, a_tall_fleet_shows_its_running_stations_and_no_line_is_wider_than_the_terminal) {
  made_fleet f;
  for (int i = 0; i < 30; ++i)
    f.add("s" + std::to_string(i), i % 3 == 0 ? fleet_outcome::running : fleet_outcome::done, "unlocking", 20, 3s);
  auto lines = fleet_live_lines(f.stations, f.result, f.now, 30, 8);
  ASSERT_EQ(lines.size(), 7u);  // a row stays free for the cursor
  EXPECT_EQ(lines[0], "s0   unlocking               ");
  EXPECT_EQ(lines[4], "s12  unlocking               ");
  EXPECT_EQ(lines[5], "(25 more not shown)");
  EXPECT_EQ(lines[6], "10 running, 20 done, 0 failed");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 29u) << l;
}

TEST(fleet_display, cyrillic_is_clipped_by_character_not_by_byte) {
  made_fleet f;
  f.add("n", fleet_outcome::running, "Уровень", 0, 1s);
  auto lines = fleet_live_lines(f.stations, f.result, f.now, 9, 24);
  EXPECT_EQ(lines[0], "n  Урове");
}

TEST(fleet_display, off_a_terminal_every_event_is_a_line) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  made_fleet f;
  f.add("north", fleet_outcome::running, "connecting COM1", 27);
  f.add("s", fleet_outcome::failed);
  auto display = fleet_display_for(fds[1], f.stations);
  display->started(f.result, 0);
  display->stepped(f.result, 0);
  display->tick(f.result);
  display->finished(f.result, 1);
  display->stopping(f.result, SIGINT);
  display->close();
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  ::close(fds[0]);
  // The time stamps are the real time since the run began: a fraction of a second here.
  EXPECT_EQ(got,
            "    0.0 s  north  started\n"
            "    0.0 s  north  connecting COM1 (about 27 s)\n"
            "    0.0 s  s      ended: failed (2): no station found\n"
            "    0.0 s  stopping every station (SIGINT)\n");
}

}  // namespace
