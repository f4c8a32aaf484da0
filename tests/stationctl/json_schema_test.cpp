// SPDX-License-Identifier: GPL-2.0-or-later
// The published schema holds scripts to what they may rely on: what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tests/stationctl/usual_report_json.h"
#include "tests/support/json_schema.h"

namespace {

// A report the schema takes, with one piece replaced.
std::string report(const std::string& from, const std::string& to) {
  std::string r = test::usual_report_json;
  if (!from.empty()) {
    size_t at = r.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) r.replace(at, from.size(), to);
  }
  return r;
}

TEST(json_schema, takes_what_stationctl_writes_and_refuses_what_scripts_could_not_rely_on) {
  struct {
    const char* what;
    std::string json, definition;
    bool taken;
  } cases[] = {
      {"a report", report("", ""), "report", true},
      {"a value the station did not give", report("\"channel_15\":0", "\"channel_15\":null"), "report", true},
      {"a report is no change", report("", ""), "change", false},
      {"two reports, two lines", report("", "") + report("", ""), "report", true},
      {"no schema", report("\"schema\":1,", ""), "report", false},
      {"another schema", report("\"schema\":1", "\"schema\":2"), "report", false},
      {"a number as a string", report("\"tx_level\":128", "\"tx_level\":\"128\""), "report", false},
      {"a state in Russian", report("\"aon\":\"off\"", "\"aon\":\"ВЫКЛЮЧ\""), "report", false},
      {"a state in upper case", report("\"mode\":\"base\"", "\"mode\":\"BASE\""), "report", false},
      {"the station's spelling", report("\"connection\"", "\"conection\""), "report", false},
      {"a key more", report("\"schema\":1", "\"schema\":1,\"extra\":0"), "report", false},
      {"a key twice", report("\"schema\":1", "\"schema\":1,\"schema\":1"), "report", false},
      {"a level past three digits", report("\"gain_level\":100", "\"gain_level\":1000"), "report", false},
      {"a serial number as a number", report("\"004217\"", "4217"), "report", false},
      {"not one line", report("\"schema\":1,", "\"schema\":1,\n"), "report", false},
      {"no line feed at the end", report("", "").substr(0, report("", "").size() - 1), "report", false},
      {"nothing", "", "report", false},
      {"a change",
       "{\"schema\":1,\"status\":0,\"changed\":[\"tx_level\",\"channel_3\"],\"sent\":[\"aon_number\"],\"failed\":[]}\n",
       "change", true},
      {"a change without what was sent", "{\"schema\":1,\"status\":0,\"changed\":[],\"failed\":[]}\n", "change", false},
      {"a change of an unknown setting",
       "{\"schema\":1,\"status\":3,\"changed\":[],\"sent\":[],\"failed\":[\"level\"]}\n", "change", false},
      {"a dry run", "{\"schema\":1,\"status\":0,\"differ\":[\"aon_number\"]}\n", "dry_run", true},
      {"a save", "{\"schema\":1,\"status\":0,\"file\":\"north.profile\"}\n", "save", true},
      {"a save that failed is an error", "{\"schema\":1,\"status\":1,\"file\":\"north.profile\"}\n", "save", false},
      {"an error", "{\"schema\":1,\"status\":2,\"error\":\"no station found on COM1-COM4\"}\n", "error", true},
      {"an error without its reason", "{\"schema\":1,\"status\":2,\"error\":\"\"}\n", "error", false},
      {"an error is no change", "{\"schema\":1,\"status\":2,\"error\":\"no station\"}\n", "change", false},
      {"a fleet line with a station's error",
       "{\"schema\":1,\"station\":\"north\",\"mapping\":\"sim\",\"outcome\":\"failed\",\"status\":2,"
       "\"seconds\":1.5,\"reason\":\"stationctl: no station\",\"result\":{\"schema\":1,\"status\":2,\"error\":\"no station\"}}\n",
       "fleet_station", true},
      {"a fleet line",
       "{\"schema\":1,\"station\":\"north\",\"mapping\":\"sim\",\"outcome\":\"not_started\",\"status\":null,"
       "\"seconds\":null}\n",
       "fleet_station", true},
      {"a fleet line's outcome with a blank",
       "{\"schema\":1,\"station\":\"north\",\"mapping\":\"sim\",\"outcome\":\"not started\",\"status\":null,"
       "\"seconds\":null}\n",
       "fleet_station", false},
      {"a fleet line's result of another kind",
       "{\"schema\":1,\"station\":\"north\",\"mapping\":\"sim\",\"outcome\":\"done\",\"status\":0,"
       "\"seconds\":1.5,\"result\":{\"tx_level\":\"128\"}}\n",
       "fleet_station", false},
      {"an audit line",
       "{\"schema\":1,\"time\":\"2026-03-01T10:00:00Z\",\"port\":\"COM1 (/dev/ttyUSB0)\",\"serial\":\"004217\","
       "\"setting\":\"aon\",\"old\":\"off\",\"new\":\"on\",\"outcome\":\"confirmed\"}\n",
       "audit", true},
      {"an audit line's level as a string",
       "{\"schema\":1,\"time\":\"2026-03-01T10:00:00Z\",\"port\":\"COM1\",\"serial\":\"004217\","
       "\"setting\":\"tx_level\",\"old\":\"128\",\"new\":200,\"outcome\":\"confirmed\"}\n",
       "audit", false},
  };
  for (const auto& c : cases) {
    auto verdict = test::matches_schema(c.json, c.definition);
    EXPECT_EQ(bool(verdict), c.taken) << c.what << "\n" << verdict.message();
  }
}

}  // namespace
