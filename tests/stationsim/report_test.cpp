// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter report: its exact default text, and that every line reads as the line it is
// when a keyword is looked for anywhere in it (first match in the console's order) and a text
// value is looked up among the state words (first match in the console's order).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "stationsim/settings.h"

namespace {

using stationsim::call_state;
using stationsim::report_text;
using stationsim::settings;

const std::string default_report =
    "MODEL................:RS-100\r\n"
    "CONECTION............:SEARCHING\r\n"
    "MODE.................:BASE\r\n"
    "AON..................:OFF\r\n"
    "SENDER...............:ON\r\n"
    "SYNTHESIZES R&S......:1450 1620\r\n"
    "FREQ MARKER..........:2100\r\n"
    "FREQ DISCONNECT......:425\r\n"
    "FREQ OCCUPY..........:1750\r\n"
    "LEVEL TRANSMIT.......:128\r\n"
    "LEVEL DETECT.........:64\r\n"
    "LEVEL GAIN...........:100\r\n"
    "PHONE NUMBER.........:12\r\n"
    "CALLER NUMBER........:345\r\n"
    "SERIAL NUMBER........:004217\r\n"
    "START UP LOCKED CODE.:0000\r\n"
    "ACCESS...............:ENABLE\r\n"
    "PASSWORD.............:LOCKED\r\n"
    "CURRENT CHANEL.......:100\r\n"
    "AVAILABLE CHANNELS...:92 94 96 98 100 102 104 106\r\n"
    "0 0 0 0 0 0 0 0";

TEST(station_report, default_text) {
  settings s;
  s.password = "123456";
  EXPECT_EQ(report_text(s, true, call_state::searching), default_report);
}

const std::vector<std::string> keywords = {
    "MODEL",          "CONECTION",    "MODE",          "AON",          "SENDER",
    "SYNTHESIZES R&S", "FREQ MARKER", "FREQ DISCONNECT", "FREQ OCCUPY", "LEVEL TRANSMIT",
    "LEVEL DETECT",   "LEVEL GAIN",   "PHONE NUMBER",  "SERIAL NUMBER", "START UP LOCKED CODE",
    "ACCESS",         "PASSWORD",     "CURRENT CHANEL", "AVAILABLE CHANNELS"};
const std::vector<std::string> state_words = {"ON",     "OFF",    "SEARCHING", "RINGING",
                                              "TEST",   "ANSWER", "DIALING",   "REMOTE",
                                              "BASE",   "DISABLE", "ENABLE",   "OPEN"};

std::optional<std::string> first_found(const std::string& text, const std::vector<std::string>& words) {
  for (const auto& w : words)
    if (text.find(w) != std::string::npos) return w;
  return std::nullopt;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 2;
  }
}

void expect_reads_as_itself(const settings& s, bool locked, call_state call) {
  auto lines = lines_of(report_text(s, locked, call));
  ASSERT_EQ(lines.size(), 21u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    size_t dots = line.find('.');
    bool own_keyword = line.starts_with("CALLER NUMBER") || i == lines.size() - 1;
    if (own_keyword) {
      EXPECT_EQ(first_found(line, keywords), std::nullopt);
      continue;
    }
    ASSERT_NE(dots, std::string::npos);
    EXPECT_EQ(first_found(line, keywords), line.substr(0, dots));
    size_t value_at = line.find_first_not_of('.', dots) + 1;  // one separator after the dots
    ASSERT_LT(value_at, line.size());
    EXPECT_EQ(line[value_at - 1], ':');
    std::string value = line.substr(value_at);
    if (value[0] >= '0' && value[0] <= '9') continue;
    auto word = first_found(value, state_words);
    bool is_state_word = std::find(state_words.begin(), state_words.end(), value) != state_words.end();
    if (is_state_word) {
      EXPECT_EQ(word, value);
    } else {
      EXPECT_EQ(word, std::nullopt) << "a value that is no state word would be translated";
    }
  }
}

TEST(station_report, every_line_reads_as_itself_in_every_state) {
  settings s;
  s.password = "123456";
  expect_reads_as_itself(s, true, call_state::searching);
  s.remote = true;
  s.aon = true;
  s.sender = false;
  s.access = false;
  s.channels = {452, 454, 456, 458, 460, 462, 464, 466, 1, 2, 3, 4, 5, 6, 7, 641};
  expect_reads_as_itself(s, false, call_state::dialing);
}

TEST(station_report, shows_the_lock_state_and_never_the_password) {
  settings s;
  s.password = "QZ7XW9";
  std::string locked = report_text(s, true, call_state::searching);
  std::string open = report_text(s, false, call_state::searching);
  EXPECT_NE(locked.find("PASSWORD.............:LOCKED\r\n"), std::string::npos);
  EXPECT_NE(open.find("PASSWORD.............:OPEN\r\n"), std::string::npos);
  EXPECT_EQ(locked.find("QZ7XW9"), std::string::npos);
  EXPECT_EQ(open.find("QZ7XW9"), std::string::npos);
}

TEST(station_report, sixteen_channels_eight_per_line) {
  settings s;
  for (int i = 0; i < stationsim::channel_slots; ++i) s.channels[size_t(i)] = 300 + i;
  std::string r = report_text(s, true, call_state::searching);
  EXPECT_TRUE(r.ends_with("AVAILABLE CHANNELS...:300 301 302 303 304 305 306 307\r\n"
                          "308 309 310 311 312 313 314 315"));
}

}  // namespace
