// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a run: the table, the JSON lines and the exit status, from runs made up here.
#include <signal.h>

#include <gtest/gtest.h>

#include "stationctl/fleet_report.h"
#include "tests/support/json_schema.h"

namespace {

using namespace stationctl;

struct made_run {
  std::vector<fleet_station> stations;
  fleet_result result;
  void add(const std::string& name, fleet_outcome o, int status, double seconds, const std::string& reason = "",
           const std::string& out = "", const std::string& step = "") {
    stations.push_back({name, "/dev/pts/" + std::to_string(stations.size()), "", int(stations.size() + 1)});
    fleet_station_run r;
    r.outcome = o;
    r.status = status;
    r.started = result.started;
    r.ended = r.started + std::chrono::milliseconds(long(seconds * 1000));
    r.reason = reason;
    r.out = out;
    r.step = step;
    result.runs.push_back(r);
  }
  made_run() { result.ended = result.started + std::chrono::milliseconds(61500); }
};

size_t occurrences_of_reason(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\"reason\""); at != std::string::npos; at = text.find("\"reason\"", at + 1)) ++n;
  return n;
}

TEST(fleet_report, the_table_says_what_became_of_every_station) {
  made_run m;
  m.add("north", fleet_outcome::done, 0, 47.04);
  m.add("south-hill", fleet_outcome::failed, 2, 27.2, "stationctl: no station found on COM1=/dev/pts/1");
  m.add("east", fleet_outcome::interrupted, 128 + SIGINT, 12.0, "line let go", "", "setting tx_level");
  m.add("west", fleet_outcome::not_started, -1, 0);
  EXPECT_EQ(fleet_table(m.stations, m.result),
            "STATION     OUTCOME      STATUS  TIME    REASON\n"
            "north       done         0       47.0 s\n"
            "south-hill  failed       2       27.2 s  stationctl: no station found on COM1=/dev/pts/1\n"
            "east        interrupted  130     12.0 s  at setting tx_level\n"
            "west        not started  -       -\n"
            "1 done, 1 failed, 1 interrupted, 1 not started of 4 stations, in 61.5 s\n");
}

TEST(fleet_report, one_json_line_per_station_with_the_stations_own_object) {
  made_run m;
  const std::string set_result =
      "{\"schema\":1,\"status\":0,\"changed\":[\"tx_level\"],\"sent\":[],\"failed\":[]}";
  m.add("north", fleet_outcome::done, 0, 47.04, "", set_result + "\n");
  m.add("south", fleet_outcome::failed, 3, 20, "tx_level \"7\" not taken\tby the station");
  m.add("east", fleet_outcome::interrupted, 143, 1.25, "", "", "unlocking");
  m.add("west", fleet_outcome::not_started, -1, 0);
  m.add("odd", fleet_outcome::done, 0, 1, "", "not json\n");
  std::string lines = fleet_json_lines(m.stations, m.result);
  EXPECT_EQ(lines,
            "{\"schema\":1,\"station\":\"north\",\"mapping\":\"/dev/pts/0\",\"outcome\":\"done\",\"status\":0,"
            "\"seconds\":47.0,\"result\":" + set_result + "}\n"
            "{\"schema\":1,\"station\":\"south\",\"mapping\":\"/dev/pts/1\",\"outcome\":\"failed\",\"status\":3,"
            "\"seconds\":20.0,\"reason\":\"tx_level \\\"7\\\" not taken\\u0009by the station\"}\n"
            "{\"schema\":1,\"station\":\"east\",\"mapping\":\"/dev/pts/2\",\"outcome\":\"interrupted\",\"status\":143,"
            "\"seconds\":1.2,\"step\":\"unlocking\"}\n"
            "{\"schema\":1,\"station\":\"west\",\"mapping\":\"/dev/pts/3\",\"outcome\":\"not_started\",\"status\":null,"
            "\"seconds\":null}\n"
            "{\"schema\":1,\"station\":\"odd\",\"mapping\":\"/dev/pts/4\",\"outcome\":\"done\",\"status\":0,"
            "\"seconds\":1.0,\"output\":\"not json\\u000a\"}\n");
  EXPECT_TRUE(test::matches_schema(lines, "fleet_station"));
}

TEST(fleet_report, a_station_that_may_be_left_unlocked_is_named_everywhere) {
  made_run m;
  const std::string why = "a second signal ended it at once: the station may be left unlocked";
  m.add("north", fleet_outcome::interrupted, 130, 2, why, "", "setting tx_level");
  m.add("south", fleet_outcome::interrupted, 130, 2, "line let go", "", "unlocking");
  m.result.runs[0].left_unlocked = true;
  EXPECT_EQ(fleet_warnings(m.stations, m.result), "stationctl: north (/dev/pts/0): " + why + "\n");
  std::string table = fleet_table(m.stations, m.result);
  EXPECT_NE(table.find("north    interrupted  130     2.0 s  at setting tx_level; may be left unlocked\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("south    interrupted  130     2.0 s  at unlocking\n"), std::string::npos) << table;
  std::string lines = fleet_json_lines(m.stations, m.result);
  EXPECT_NE(lines.find("\"seconds\":2.0,\"reason\":\"" + why + "\",\"step\":\"setting tx_level\"}\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(occurrences_of_reason(lines), 1u) << lines;
  EXPECT_TRUE(test::matches_schema(lines, "fleet_station"));
}

// A line that only looks like an object (cut short, a stray byte) would break the fleet's own
// line: it goes in as text.
TEST(fleet_report, a_stations_line_goes_in_as_an_object_only_when_it_is_one) {
  made_run m;
  m.add("cut", fleet_outcome::done, 0, 1, "", "{\"schema\":1,\"status\":0,\"changed\":[\"tx_level\"],\"sent\":[],}\n");
  m.add("byte", fleet_outcome::done, 0, 1, "", "{\"schema\":1,\"status\":0,\"file\":\"a\xff\"}\n");
  m.add("whole", fleet_outcome::done, 0, 1, "", "{\"schema\":1,\"status\":0,\"file\":\"p/whole.profile\"}\n");
  std::string lines = fleet_json_lines(m.stations, m.result);
  EXPECT_NE(lines.find("\"output\":\"{\\\"schema\\\":1,\\\"status\\\":0,\\\"changed\\\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"output\":\"{\\\"schema\\\":1,\\\"status\\\":0,\\\"file\\\":\\\"a\\ufffd\\\"}\\u000a\""),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\"result\":{\"schema\":1,\"status\":0,\"file\":\"p/whole.profile\"}}\n"), std::string::npos)
      << lines;
  EXPECT_TRUE(test::matches_schema(lines, "fleet_station"));
}

TEST(fleet_report, a_simulated_stations_password_is_never_shown) {
  made_run m;
  m.add("sim", fleet_outcome::done, 0, 1);
  m.stations[0].mapping = "sim:password=424242,PASSWD=777";
  std::string line = fleet_json_lines(m.stations, m.result);
  EXPECT_NE(line.find(",\"mapping\":\"sim:password=***,PASSWD=***\","), std::string::npos) << line;
  EXPECT_EQ(line.find("424242"), std::string::npos) << line;
}

TEST(fleet_report, the_exit_status_is_zero_only_when_every_station_is_done) {
  struct {
    const char* what;
    std::vector<std::pair<fleet_outcome, int>> runs;
    int stop_signal, want;
  } cases[] = {
      {"all done", {{fleet_outcome::done, 0}, {fleet_outcome::done, 0}}, 0, 0},
      {"the highest failure", {{fleet_outcome::failed, 2}, {fleet_outcome::done, 0}, {fleet_outcome::failed, 4},
                               {fleet_outcome::failed, 3}}, 0, 4},
      {"a crash is above every status", {{fleet_outcome::failed, 139}, {fleet_outcome::failed, 4}}, 0, 139},
      {"stopped with nothing failed", {{fleet_outcome::done, 0}, {fleet_outcome::interrupted, 130},
                                       {fleet_outcome::not_started, -1}}, SIGINT, 130},
      {"stopped after a failure", {{fleet_outcome::failed, 3}, {fleet_outcome::interrupted, 143}}, SIGTERM, 3},
  };
  for (const auto& c : cases) {
    fleet_result r;
    r.stop_signal = c.stop_signal;
    for (auto [o, s] : c.runs) {
      fleet_station_run one;
      one.outcome = o;
      one.status = s;
      r.runs.push_back(one);
    }
    EXPECT_EQ(fleet_exit_status(r), c.want) << c.what;
  }
}

TEST(fleet_report, the_stations_own_output_under_its_name) {
  made_run m;
  m.add("north", fleet_outcome::done, 0, 1, "", "Уровень передачи   120\n");
  m.add("quiet", fleet_outcome::failed, 2, 1);
  m.add("south", fleet_outcome::done, 0, 1, "", "no newline");
  EXPECT_EQ(fleet_outputs(m.stations, m.result), "== north ==\nУровень передачи   120\n\n== south ==\nno newline\n\n");
}

}  // namespace
