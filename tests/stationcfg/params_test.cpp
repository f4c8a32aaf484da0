// SPDX-License-Identifier: GPL-2.0-or-later
// Parameter reports into the parameter table, and the keyword search beneath it.
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "pc/cp866.h"
#include "stationcfg/params.h"

namespace {

using stationcfg::param_table;

std::string s(std::string_view v) { return std::string(v); }

// Parses a copy of the report and gives every row that is not empty.
std::map<int, std::string> parse(std::string report) {
  for (auto& row : param_table) std::strcpy(row, "stale");
  std::string text = report + std::string(2, '\0');
  stationcfg::parse_report(text.data());
  std::map<int, std::string> rows;
  for (int i = 0; i < stationcfg::param_rows; ++i)
    if (param_table[i][0]) rows[i] = param_table[i];
  return rows;
}

std::map<int, std::string> channels(int first, std::initializer_list<const char*> values) {
  std::map<int, std::string> rows;
  for (const char* v : values) rows[first++] = v;
  return rows;
}

struct report_case {
  const char* what;
  std::string report;
  std::map<int, std::string> rows;
};

TEST(parse_report, reports_fill_the_table) {
  const report_case cases[] = {
      {"the worked example", "MODE......:REMOTE\r\n", {{2, s(pc::cp866("УДАЛЕННЫЙ"))}}},
      {"MODEL is tried before MODE", "MODEL.......:Kirsa-2M\r\n", {{0, "KIRSA-2M"}}},
      {"two values on one line", "SYNTHESIZES R&S.....:450 460\r\n", {{5, "450"}, {6, "460"}}},
      {"a second value missing", "SYNTHESIZES R&S.....:450\r\n", {{5, "450"}}},
      {"rows after the two synthesizer rows", "FREQ MARKER....:2100\r\nCURRENT CHANEL....:7\r\n", {{7, "2100"}, {18, "7"}}},
      {"the separator is skipped whatever it is", "LEVEL GAIN...=12\r\n", {{12, "12"}}},
      {"a long run of dots", "PHONE NUMBER..................:123\r\n", {{13, "123"}}},
      {"the channel list on two lines",
       "AVAILABLE CHANNELS....:92 94 96 98 100 102 104 106\r\n108 110 112 114 116 118 120 122\r\n",
       channels(19, {"92", "94", "96", "98", "100", "102", "104", "106", "108", "110", "112", "114", "116", "118",
                     "120", "122"})},
      {"a short channel list", "AVAILABLE CHANNELS....:1 2 3 4 5 6 7 8\r\n9 10 11\r\nMODE...:BASE\r\n",
       [] {
         auto r = channels(19, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
         r[2] = s(pc::cp866("БАЗА"));
         return r;
       }()},
      {"a channel list at the end of the text", "AVAILABLE CHANNELS...:1 2\r\n3 4", channels(19, {"1", "2", "3", "4"})},
      {"blanks between numbers", "AVAILABLE CHANNELS...:1   2\r\n", channels(19, {"1", "2"})},
      {"lower-case keywords", "current chanel....:5\r\nmodel...:x1\r\n", {{18, "5"}, {0, "X1"}}},
      {"only some keywords", "SENDER...:ON\r\nACCESS...:OPEN\r\nECHO LINE\r\n\r\n",
       {{4, "ON"}, {16, s(pc::cp866("ОТКРЫТ"))}}},
      {"nothing known", "AT\\S\n\r\r\nOk\r\n", {}},
      {"the echo and empty lines before the report", "AT\\S\n\r\r\n\r\nMODE...:TEST\r\n",
       {{2, s(pc::cp866("ТЕСТ"))}}},
      {"text after the last CR is no line", "MODE...:BASE", {}},
      {"a keyword line without dots is skipped", "MODEL KIRSA\r\nMODE....:BASE\r\n", {{2, s(pc::cp866("БАЗА"))}}},
      {"a channel line without dots at the end", "AVAILABLE CHANNELS 1 2\r\n3 4", {}},
      {"a line that ends with its dots", "MODE.....\r\nAON...:ON\r\n", {{3, "ON"}}},
      {"a line that ends after its separator", "AON...:\r\n", {}},
      {"the first dot starts the run", "SERIAL NUMBER v.2....:77\r\n", {{14, "....:77"}}},
      {"a text value of 19 characters", "MODEL...:ABCDEFGHIJKLMNOPQRS\r\n", {{0, "ABCDEFGHIJKLMNOPQRS"}}},
      {"a longer text value is cut to 19", "MODEL...:ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n", {{0, "ABCDEFGHIJKLMNOPQRS"}}},
      {"a longer number is cut to 19", "SERIAL NUMBER...:1234567890123456789012345\r\n", {{14, "1234567890123456789"}}},
      {"the last row cut too",
       "AVAILABLE CHANNELS...:1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 99999999999999999999999999\r\n",
       [] {
         auto r = channels(19, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"});
         r[34] = "9999999999999999999";
         return r;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.report), c.rows) << c.what;
}

TEST(parse_report, state_words_are_given_in_russian_and_on_is_searched_first) {
  struct {
    const char* value;
    std::string shown;
  } cases[] = {
      {"ON", "ON"},
      {"on", "ON"},
      {"oN", "ON"},
      {"OFF", s(pc::cp866("ВЫКЛЮЧ"))},
      {"off", s(pc::cp866("ВЫКЛЮЧ"))},
      {"Searching", s(pc::cp866("ПОИСК"))},
      {"RINGING", s(pc::cp866("ЗВОНОК"))},
      {"TESTING", s(pc::cp866("ТЕСТ"))},
      {"ANSWER", s(pc::cp866("ОТВЕТ"))},
      {"DIALING", s(pc::cp866("НАБОР"))},
      {"REMOTE", s(pc::cp866("УДАЛЕННЫЙ"))},
      {"BASE", s(pc::cp866("БАЗА"))},
      {"DISABLE", s(pc::cp866("НЕДОСТУПЕН"))},
      {"DISABLED", s(pc::cp866("НЕДОСТУПЕН"))},
      {"ENABLE", s(pc::cp866("ДОСТУПЕН"))},
      {"OPEN", s(pc::cp866("ОТКРЫТ"))},
      {"CONNECTED", "CONNECTED"},        // holds O, N side by side
      {"BASE STATION", "BASE STATION"},  // ON in STATION comes first in the search
      {"OFF LINE", s(pc::cp866("ВЫКЛЮЧ"))},
      {"SOMETHING ELSE", "SOMETHING ELSE"},
      {"0 OFF", "0"},        // a value starting with a digit is never translated
      {"1OFF", "1OFF"},
      {" OFF", s(pc::cp866("ВЫКЛЮЧ"))},  // looked up as a whole, blanks included
      {" unknown word", " UNKNOWN WORD"},
  };
  for (const auto& c : cases) {
    auto rows = parse(std::string("AON....:") + c.value + "\r\n");
    EXPECT_EQ(rows[3], c.shown) << c.value;
  }
}

TEST(parse_report, a_text_value_fills_every_row_of_its_line) {
  auto rows = parse("SYNTHESIZES R&S...:OFF\r\n");
  EXPECT_EQ(rows[5], s(pc::cp866("ВЫКЛЮЧ")));
  EXPECT_EQ(rows[6], s(pc::cp866("ВЫКЛЮЧ")));
}

TEST(find_keyword, finds_the_first_word_of_the_table_in_table_order_and_upper_cases_the_text) {
  const char* words[] = {"MODEL", "MODE", "AON"};
  struct {
    const char* text;
    int16_t index;
    const char* after;
  } cases[] = {
      {"model x", 0, "MODEL X"},
      {"the mode", 1, "THE MODE"},
      {"xx aon mode", 1, "XX AON MODE"},  // the table's order, not the text's
      {"nothing", -1, "NOTHING"},
      {"", -1, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(stationcfg::find_keyword(text.data(), words, 3), c.index) << c.text;
    EXPECT_EQ(text, c.after);
  }
  std::string cyrillic = s(pc::cp866("режим mode"));
  stationcfg::find_keyword(cyrillic.data(), words, 3);
  EXPECT_EQ(cyrillic, s(pc::cp866("режим MODE"))) << "code page 866 letters are left alone";
}

}  // namespace
