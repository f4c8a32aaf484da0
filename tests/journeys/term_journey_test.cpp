// SPDX-License-Identifier: GPL-2.0-or-later
// term against the stationsim program over a pty, as a user works with the station: the log on,
// the next channel, a number dialled, the command file sent, the line hung up, the log off, and
// leave. Between the steps the station's report, asked for by typing its command, shows what
// the station made of each.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;
using notice_set = std::set<std::string>;

constexpr const char* no_response = "Modem does not respond";
constexpr const char* key_f2 = "\x1bOQ";
constexpr const char* key_alt_c = "\x1b" "c";
constexpr const char* key_alt_d = "\x1b" "d";
constexpr const char* key_alt_h = "\x1b" "h";
constexpr int console_rows = 24;  // rows 0-23; row 24 is the status line

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string row(const test::pty_process& p, int r) { return trimmed(p.row_text(r)); }

// The row that starts with prefix, whole; empty when there is none.
std::string row_from(const test::pty_process& p, const std::string& prefix) {
  int r = row_starting_with(p, prefix);
  return r < 0 ? std::string() : row(p, r);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// n rows from the one that starts with first; fewer when the screen ends first, none when no
// row starts with it. A step's output is found where it landed, since a character still on its
// way from the previous step may move the cursor after a clear.
std::vector<std::string> rows_from(const test::pty_process& p, const std::string& first, int n) {
  std::vector<std::string> out;
  int r = row_starting_with(p, first);
  for (int i = 0; r >= 0 && i < n && r + i < console_rows; ++i) out.push_back(row(p, r + i));
  return out;
}

using rows = std::vector<std::string>;

// Alt-C, then the console window is empty.
::testing::AssertionResult clear(session& t) {
  t.keys(key_alt_c);
  return t.wait("the terminal window cleared", [&] {
    for (int r = 0; r < console_rows; ++r)
      if (!row(t.pty(), r).empty()) return false;
    return true;
  }, 5000);
}

// The station's report, typed for on a cleared window: its "Ok" ends it.
::testing::AssertionResult ask_report(session& t) {
  if (auto r = clear(t); !r) return r;
  t.keys("AT\\S\r");
  return t.wait("the station's report", [&] {
    return row_starting_with(t.pty(), "AVAILABLE CHANNELS") >= 0 && row_starting_with(t.pty(), "Ok") >= 0;
  }, 10000);
}

TEST(term_journey, channel_dial_command_file_hang_up_and_the_log) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  test::scratch_dir dir("term_journey");
  {
    std::ofstream ini(dir.file("Term.Ini"), std::ios::binary);
    ini << "AT\"N250\nATDT0123\n";
  }
  session t(faults::in_pty("term", sim.pty_path(), {}, dir.path()), {no_response, "Invalid parameters"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  EXPECT_EQ(cells(t.pty(), 24, 10, 3), "DTR");
  EXPECT_EQ(cells(t.pty(), 24, 60, 4), "COM1");
  EXPECT_EQ(cells(t.pty(), 24, 65, 7), "4800N81");

  // F2: the log on.
  t.keys(key_f2);
  ASSERT_TRUE(t.wait("LOG on the status line", [&] { return cells(t.pty(), 24, 25, 3) == "LOG"; }, 5000));

  // PgUp: the next channel, echoed below the start-up messages and answered at once.
  t.keys(faults::key_page_up);
  ASSERT_TRUE(t.wait("the channel's Ok", [&] { return row(t.pty(), 6) == "Ok"; }, 5000));
  EXPECT_EQ(row(t.pty(), 5), "AT\"N101");
  ASSERT_TRUE(ask_report(t));
  EXPECT_EQ(row_from(t.pty(), "CURRENT CHANEL"), "CURRENT CHANEL.......:101");
  EXPECT_EQ(row_from(t.pty(), "CONECTION"), "CONECTION............:SEARCHING");

  // Alt-D: the number asked for in its box, then dialled.
  ASSERT_TRUE(clear(t));
  t.keys(key_alt_d);
  ASSERT_TRUE(t.wait_text("Enter number :->"));
  // The box is 16 + 24 + 6 columns wide from column 17, on rows 9-13; the prompt on row 11.
  EXPECT_EQ(cells(t.pty(), 9, 17, 2), "╔═");
  EXPECT_EQ(cells(t.pty(), 11, 20, 16), "Enter number :->");
  t.keys("5551234\r");
  const rows dialled = {"ATDT5551234", "Ok"};
  ASSERT_TRUE(t.wait("the dial's echo and Ok", [&] { return rows_from(t.pty(), "ATDT", 2) == dialled; }, 5000));
  ASSERT_TRUE(ask_report(t));
  EXPECT_EQ(row_from(t.pty(), "CONECTION"), "CONECTION............:DIALING");
  EXPECT_EQ(sim.count("ATDT5551234"), 1);

  // Alt-S: each line of Term.Ini with its LF, then CR, each answered before the next.
  ASSERT_TRUE(clear(t));
  t.keys(faults::key_alt_s);
  // The echoed LF takes the cursor to the next row before the CR.
  const rows sent = {"AT\"N250", "", "Ok", "ATDT0123", "", "Ok"};
  ASSERT_TRUE(t.wait("both lines echoed and answered", [&] { return rows_from(t.pty(), "AT", 6) == sent; }, 10000));
  ASSERT_TRUE(ask_report(t));
  EXPECT_EQ(row_from(t.pty(), "CURRENT CHANEL"), "CURRENT CHANEL.......:250");
  EXPECT_EQ(sim.count("AT\"N250"), 1);
  EXPECT_EQ(sim.count("ATDT0123"), 1);

  // Alt-H: DTR drops (blinking) and comes back; a pty's carrier stays, so the escape and ATH0
  // follow, each answered.
  ASSERT_TRUE(clear(t));
  t.keys(key_alt_h);
  ASSERT_TRUE(t.wait("DTR blinking", [&] { return t.pty().colour_at(24, 10).blink; }, 5000));
  const rows hung_up = {"+++", "Ok", "ATH0", "Ok"};
  ASSERT_TRUE(t.wait("the escape and ATH0 answered", [&] { return rows_from(t.pty(), "+++", 4) == hung_up; }, 15000));
  EXPECT_EQ(cells(t.pty(), 24, 10, 3), "DTR");
  EXPECT_FALSE(t.pty().colour_at(24, 10).blink);
  ASSERT_TRUE(ask_report(t));
  EXPECT_EQ(row_from(t.pty(), "CONECTION"), "CONECTION............:SEARCHING");
  EXPECT_EQ(sim.count("ATH0"), 1);

  // F2 again: the log off; what follows is not logged.
  t.keys(key_f2);
  ASSERT_TRUE(t.wait("LOG off the status line", [&] { return cells(t.pty(), 24, 25, 3) == "▓▓▓"; }, 5000));
  const std::string log = file_text(dir.file("term.log"));
  ASSERT_TRUE(clear(t));
  t.keys("AT\r");
  const rows answered = {"AT", "Ok"};
  ASSERT_TRUE(t.wait("the station's Ok", [&] { return rows_from(t.pty(), "AT", 2) == answered; }, 5000));
  EXPECT_EQ(file_text(dir.file("term.log")), log);
  // The log: everything shown while it was on, in order, echo and replies alike.
  EXPECT_EQ(log.rfind("AT\"N101\r\r\nOk\r\n", 0), 0u) << log;
  const char* logged[] = {"AT\\S\r\r\nMODEL................:RS-100\r\n", "ATDT5551234\r\r\nOk\r\n",
                          "AT\"N250\n\r\r\nOk\r\n", "CURRENT CHANEL.......:250\r\n", "+++\r\nOk\r\nATH0\r\r\nOk\r\n",
                          "CONECTION............:SEARCHING\r\n"};
  size_t at = 0;
  for (const char* text : logged) {
    size_t found = log.find(text, at);
    EXPECT_NE(found, std::string::npos) << "in order: " << text << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(t.notices(), notice_set{});

  // Alt-X, Enter: exit 0, the user's terminal as it was.
  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  faults::expect_terminal_back(t.pty());
}

}  // namespace
