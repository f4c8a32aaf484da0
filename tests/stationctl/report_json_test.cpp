// SPDX-License-Identifier: GPL-2.0-or-later
// report --json from the reports a station may send: the keys and values scripts rely on, and
// every object checked against the published schema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stationcfg/params.h"
#include "stationctl/report_check.h"
#include "stationctl/report_output.h"
#include "tests/stationctl/usual_report_json.h"
#include "tests/support/json_schema.h"

namespace {

// A report as the station sends it: the lines given, CR LF after each.
std::string report_json_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  stationcfg::parse_report(text.data());
  return stationctl::report_json();
}

// The simulated station's report as it comes by default.
const std::vector<std::string> usual = {
    "MODEL................:RS-100",
    "CONECTION............:SEARCHING",
    "MODE.................:BASE",
    "AON..................:OFF",
    "SENDER...............:ON",
    "SYNTHESIZES R&S......:1450 1620",
    "FREQ MARKER..........:2100",
    "FREQ DISCONNECT......:425",
    "FREQ OCCUPY..........:1750",
    "LEVEL TRANSMIT.......:128",
    "LEVEL DETECT.........:64",
    "LEVEL GAIN...........:100",
    "PHONE NUMBER.........:12",
    "CALLER NUMBER........:345",
    "SERIAL NUMBER........:004217",
    "START UP LOCKED CODE.:0000",
    "ACCESS...............:ENABLE",
    "PASSWORD.............:LOCKED",
    "CURRENT CHANEL.......:100",
    "AVAILABLE CHANNELS...:92 94 96 98 100 102 104 106",
    "0 0 0 0 0 0 0 0",
};

std::vector<std::string> with(std::vector<std::string> lines, size_t at, const std::string& line) {
  lines[at] = line;
  return lines;
}

// The value of key in a one-line object, as written (no nesting in a report).
std::string value_of(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return "(no key)";
  at += key.size() + 3;
  size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

TEST(report_json, the_usual_report_in_english_keys_with_numbers_and_the_stations_words) {
  std::string json = report_json_of(usual);
  EXPECT_EQ(json, test::usual_report_json);
  EXPECT_TRUE(test::matches_schema(json, "report"));
}

TEST(report_json, each_value_as_the_station_put_it_or_null) {
  struct {
    const char* what;
    std::vector<std::string> report;
    std::vector<std::pair<std::string, std::string>> want;  // key, value as written
  } cases[] = {
      {"the other states",
       with(with(with(with(usual, 1, "CONECTION...:DIALING"), 2, "MODE...:REMOTE"), 16, "ACCESS...:DISABLE"), 17,
            "PASSWORD...:OPEN"),
       {{"connection", "\"dialing\""}, {"mode", "\"remote\""}, {"access", "\"disable\""}, {"password", "\"open\""}}},
      {"every call state",
       with(usual, 1, "CONECTION...:RINGING"), {{"connection", "\"ringing\""}}},
      {"a test call", with(usual, 1, "CONECTION...:TEST"), {{"connection", "\"test\""}}},
      {"an answered call", with(usual, 1, "CONECTION...:ANSWER"), {{"connection", "\"answer\""}}},
      {"in any case", with(with(usual, 3, "aon....:on"), 4, "sender...:Off"),
       {{"aon", "\"on\""}, {"sender", "\"off\""}}},
      {"AON unavailable counts as off, as on the console", with(usual, 3, "AON...:DISABLE"), {{"aon", "\"off\""}}},
      {"a word the parameter does not take",
       with(with(with(usual, 1, "CONECTION...:CONNECTED"), 2, "MODE...:OFF"), 4, "SENDER...:MAYBE"),
       {{"connection", "null"}, {"mode", "null"}, {"sender", "null"}}},
      {"a number the console took from a longer word", with(usual, 9, "LEVEL TRANSMIT...:12A"),
       {{"tx_level", "null"}}},
      {"a number with leading zeros", with(usual, 7, "FREQ DISCONNECT...:0425"), {{"disconnect_frequency", "425"}}},
      {"ten digits are more than a number here", with(usual, 6, "FREQ MARKER...:1234567890"),
       {{"marker_frequency", "null"}}},
      {"a setting of four digits is none a profile takes", with(usual, 12, "PHONE NUMBER...:1234"),
       {{"iv_number", "null"}}},
      {"the second synthesizer missing", with(usual, 5, "SYNTHESIZES R&S...:1450"),
       {{"rx_synthesizer", "1450"}, {"tx_synthesizer", "null"}}},
      {"channels missing", with(usual, 20, "0 0"), {{"channel_9", "0"}, {"channel_10", "null"}, {"channel_15", "null"}}},
      {"a line without a value", with(with(usual, 0, "MODEL"), 14, "SERIAL NUMBER...:"),
       {{"model", "null"}, {"serial_number", "null"}}},
      {"text with quotes and a backslash", with(usual, 0, "MODEL...:RS \"1\\2\""), {{"model", "\"RS \\\"1\\\\2\\\"\""}}},
  };
  for (const auto& c : cases) {
    std::string json = report_json_of(c.report);
    for (const auto& [key, value] : c.want) EXPECT_EQ(value_of(json, key), value) << c.what << ": " << key;
    EXPECT_TRUE(test::matches_schema(json, "report")) << c.what;
  }
}

TEST(report_json, a_report_without_any_parameter_is_all_null) {
  std::string json = report_json_of({"AT\\S", "Ok"});
  EXPECT_EQ(json.find("\":\""), std::string::npos) << json;  // not one string value
  EXPECT_EQ(value_of(json, "aon"), "null");
  EXPECT_EQ(value_of(json, "channel_15"), "null");
  EXPECT_TRUE(test::matches_schema(json, "report"));
}

TEST(report_json, an_unreadable_parameter_is_named_by_its_json_key) {
  std::string json = report_json_of(with(with(usual, 9, "LEVEL TRANSMIT...:12A"), 20, "0 0"));
  size_t at = 0;
  for (int row = 0; row < stationcfg::param_rows; ++row) {
    at = json.find("\"" + stationctl::report_row_name(row) + "\":", at);
    EXPECT_NE(at, std::string::npos) << "row " << row << " in order";
  }
  const std::vector<std::string> want = {"tx_level", "channel_10", "channel_11", "channel_12",
                                         "channel_13", "channel_14", "channel_15"};
  EXPECT_EQ(stationctl::unreadable_parameters(), want);
}

}  // namespace
