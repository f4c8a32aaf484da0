// SPDX-License-Identifier: GPL-2.0-or-later
// term in a pty with COM1 on the simulated station (stationsim --pty): the channel keys, the
// command file and the hang-up against the station's own answers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

// Each text found in log after the one before it.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const auto& t : texts) {
    size_t found = log.find(t, at);
    EXPECT_NE(found, std::string::npos) << "\"" << t << "\" after offset " << at << " in:\n" << log;
    if (found == std::string::npos) return;
    at = found + t.size();
  }
}

TEST(term_station_process, channel_keys_command_file_and_hang_up) {
  test::scratch_dir dir;
  test::station_process station;
  ASSERT_FALSE(station.pty_path().empty());
  {
    std::ofstream ini(dir.file("Term.Ini"), std::ios::binary);
    ini << "AT\"N7\r\nATDT123";
  }
  test::pty_process p(test::program_in_pty("term", station.pty_path(), {}, dir.path()));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  p.send(test::key_f2);
  ASSERT_TRUE(p.wait_for_text("LOG")) << p.screen_dump();

  // PgUp: channel 101, and the station says so in its report.
  p.send(test::key_pgup);
  ASSERT_TRUE(p.wait_for_text("\nOk ")) << p.screen_dump();
  p.send("AT\\S\r");  // typed ahead: sent once the command is over
  ASSERT_TRUE(p.wait_for_text("CURRENT CHANEL.......:101")) << p.screen_dump();

  // Alt-S: every line answered, the next sent after each answer.
  p.send(test::key_alt_c);
  ASSERT_TRUE(test::wait_for_text_gone(p, "CURRENT CHANEL")) << p.screen_dump();
  p.send(test::key_alt_s);
  p.send("AT\\S\r");
  ASSERT_TRUE(p.wait_for_text("CURRENT CHANEL.......:7", 15000)) << p.screen_dump();
  EXPECT_NE(p.screen_dump().find("CONECTION............:DIALING"), std::string::npos) << p.screen_dump();
  p.pump(300);  // the rest of the report

  // Alt-H: a pty has its carrier up for good, so "+++" and ATH0 go out, each answered.
  p.send(test::key_alt_c);
  ASSERT_TRUE(test::wait_for_text_gone(p, "CURRENT CHANEL")) << p.screen_dump();
  p.send(test::key_alt_h);
  p.send("AT\\S\r");
  ASSERT_TRUE(p.wait_for_text("CURRENT CHANEL", 15000)) << p.screen_dump();
  EXPECT_NE(p.screen_dump().find("CONECTION............:SEARCHING"), std::string::npos) << p.screen_dump();

  p.send(test::key_alt_x);
  ASSERT_TRUE(p.wait_for_text("Exit Term ?")) << p.screen_dump();
  p.send("\r");
  ASSERT_EQ(p.wait_exit(), 0);

  const std::string log = test::file_text(dir.file("term.log"));
  expect_in_order(log, {"AT\"N101\r", "\r\nOk\r\n", "CURRENT CHANEL.......:101",
                        // the file: each line echoed with its LF and CR, then its answer
                        "AT\"N7\n\r", "\r\nOk\r\n", "ATDT123\r", "\r\nOk\r\n",
                        "AT\\S\r", "CONECTION............:DIALING", "CURRENT CHANEL.......:7",
                        // the hang-up
                        "+++", "\r\nOk\r\n", "ATH0\r", "\r\nOk\r\n", "CONECTION............:SEARCHING"});
}

}  // namespace
