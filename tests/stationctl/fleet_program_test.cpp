// SPDX-License-Identifier: GPL-2.0-or-later
// The fleet as a program (its command line, its output, its exit status, its signals, the
// live display on a terminal), with a fixture standing in for the single-station program so
// that no station is needed.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/stationctl/fleet_gate.h"
#include "tests/stationctl/fleet_process.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

using test::occurrences;

test::fleet_ended run_fleet(const std::vector<std::string>& args, const std::string& send_at = "", int sig = 0) {
  return test::run_fleet(FLEET_DRIVER_FIXTURE, args, 30000, send_at, sig);
}

size_t held_files(const test::scratch_dir& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) n += entry.path().extension() == ".held";
  return n;
}

class fleet_program : public ::testing::Test {
 protected:
  test::scratch_dir dir{"fleet-program"};
  std::string stations(const std::string& text) {
    std::ofstream(dir.file("stations")) << text;
    return dir.file("stations");
  }
};

TEST_F(fleet_program, a_bad_command_line_or_stations_file_runs_nothing) {
  std::string good = stations("a fixture:held=" + dir.path() + "\n");
  struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"report"}, "stationctl: --stations needs a file"},
      {{"--stations", good}, "stationctl: no command: report, save, apply or set"},
      {{"--stations", good, "reboot"}, "stationctl: unknown command 'reboot'"},
      {{"--stations", good, "save"}, "stationctl: save needs one FILE"},
      {{"--stations", good, "report", "extra"}, "stationctl: report takes no argument"},
      {{"--stations", good, "-j", "0", "report"}, "stationctl: -j needs a number of stations, 1 or more"},
      {{"--stations", good, "-jx", "report"}, "stationctl: -j needs a number of stations, 1 or more"},
      {{"--stations", good, "--line", "/dev/ttyS0", "report"},
       "stationctl: --line, --line-file and --progress-fd are not for a fleet: each station's line is on its line "
       "of the stations file"},
      {{"--stations", good, "--line-file", good, "report"},
       "stationctl: --line, --line-file and --progress-fd are not for a fleet"},
      {{"--stations", good, "set", "tx_level=300"}, "stationctl: set tx_level=300: tx_level takes 0 to 255"},
      {{"--stations", good, "apply", dir.file("missing")}, "stationctl: " + dir.file("missing")},
      {{"--stations", dir.file("missing"), "report"}, "stationctl: " + dir.file("missing") + ": there is no such file"},
      // Before the profile: nothing else is read for a run that cannot be.
      {{"--stations", "/dev/zero", "apply", dir.file("missing")},
       "stationctl: /dev/zero is a character device, not a regular file\n"},
  };
  for (const auto& c : cases) {
    test::fleet_ended e = run_fleet(c.args);
    EXPECT_EQ(e.status, 1) << c.says;
    EXPECT_EQ(e.err.find(c.says), 0u) << e.err;
    EXPECT_EQ(e.out, "") << c.says;
  }
  std::string bad = stations("a fixture:\nb\na fixture:x\n");
  test::fleet_ended e = run_fleet({"--stations", bad, "report"});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "stationctl: " + bad + ":2: a mapping is missing after the name (NAME MAPPING [PASSWORD-FILE])\n" +
                       "stationctl: " + bad + ":3: name \"a\" is already used on line 1\n");
  EXPECT_EQ(e.out, "");
}

TEST_F(fleet_program, stations_that_unlock_need_their_password_from_a_file) {
  std::string file = stations("a fixture:a a.pw\nb fixture:b\n");
  ::unsetenv("STATION_PASSWORD");
  test::fleet_ended refused = run_fleet({"--stations", file, "set", "tx_level=5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "stationctl: " + file +
                             ":2: \"b\" has no password file, set needs one (or --password-file, or STATION_PASSWORD)\n");
  // A dry run unlocks nothing; a password file for the others serves.
  std::ofstream(dir.file("p")) << "tx_level = 77\n";
  EXPECT_EQ(run_fleet({"--stations", file, "apply", dir.file("p"), "--dry-run"}).status, 0);
  test::fleet_ended e = run_fleet({"--stations", file, "--password-file", "/etc/pw", "--json", "set", "tx_level=5"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(occurrences(e.out, "\"password_file\":\"" + dir.file("a.pw") + "\""), 1u) << e.out;
  EXPECT_EQ(occurrences(e.out, "\"password_file\":\"/etc/pw\""), 1u) << e.out;
}

TEST_F(fleet_program, json_lines_and_the_worst_status_off_a_terminal) {
  std::string file = stations(
      "ok fixture:\n"
      "denied fixture:status=4,reason=stationctl:_wrong_password\n"
      "# not a station\n"
      "silent fixture:status=2,reason=stationctl:_no_station_found\n");
  test::fleet_ended e = run_fleet({"--stations", file, "--audit", dir.file("audit"), "report", "--json"});
  EXPECT_EQ(e.status, 4);
  std::istringstream lines(e.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << e.out;
  EXPECT_EQ(got[0].find("{\"schema\":1,\"station\":\"ok\",\"mapping\":\"fixture:\",\"outcome\":\"done\",\"status\":0,"), 0u) << got[0];
  EXPECT_NE(got[0].find("\"result\":{\"mapping\":\"fixture:\",\"command\":\"report\",\"args\":[],"
                        "\"password_file\":\"\",\"audit\":\"" + dir.file("audit") + "\""),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[1].find("\"outcome\":\"failed\",\"status\":4,"), std::string::npos) << got[1];
  EXPECT_NE(got[1].find("\"reason\":\"stationctl: wrong password\""), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("\"station\":\"silent\""), std::string::npos) << got[2];
  EXPECT_NE(got[2].find("\"reason\":\"stationctl: no station found\""), std::string::npos) << got[2];
  // Off a terminal, one line per event: every start and every end is there.
  EXPECT_EQ(occurrences(e.err, " started\n"), 3u) << e.err;
  EXPECT_EQ(occurrences(e.err, "  ended: done in "), 1u) << e.err;
  EXPECT_EQ(occurrences(e.err, "  ended: failed (4): stationctl: wrong password\n"), 1u) << e.err;
}

TEST_F(fleet_program, save_writes_a_profile_named_after_each_station_into_the_folder) {
  std::string file = stations("north fixture:a\nsouth fixture:b\n");
  test::fleet_ended e = run_fleet({"--stations", file, "save", dir.file("profiles")});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("profiles")));
  EXPECT_NE(e.out.find("== north ==\nsave of fixture:a " + dir.file("profiles") + "/north.profile\n"), std::string::npos)
      << e.out;
  EXPECT_NE(e.out.find("== south ==\nsave of fixture:b " + dir.file("profiles") + "/south.profile\n"), std::string::npos)
      << e.out;
}

TEST_F(fleet_program, sigterm_stops_the_run_and_the_table_says_what_became_of_each_station) {
  test::fleet_gate gate(dir);  // never written: the stations run until they are stopped
  std::string slow = "fixture:steps=3,held=" + dir.path() + ",gate=" + gate.path;
  std::string file = stations("quick fixture:steps=1\none " + slow + "\ntwo " + slow + ",x\nlater " + slow +
                              ",y\n");
  // Sent once `later` runs: it starts when `quick` is done.
  test::fleet_ended e = run_fleet({"--stations", file, "-j", "3", "report"}, "later  step 3", SIGTERM);
  EXPECT_EQ(e.status, 128 + SIGTERM);
  EXPECT_EQ(held_files(dir), 0u) << "every station let its line go";
  EXPECT_NE(e.out.find("== quick ==\nreport of fixture:steps=1\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\nquick    done "), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\none      interrupted  143 "), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\ntwo      interrupted  143 "), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\nlater    interrupted  143 "), std::string::npos) << e.out;
  EXPECT_NE(e.err.find("stopping every station (SIGTERM)"), std::string::npos) << e.err;
}

TEST_F(fleet_program, ctrl_c_on_the_terminal_stops_every_station_and_leaves_the_terminal_as_it_was) {
  test::fleet_gate gate(dir);
  std::string slow = "fixture:steps=3,held=" + dir.path() + ",gate=" + gate.path;
  std::string file = stations("one " + slow + "\ntwo " + slow + ",x\nthree " + slow + ",y\n");
  test::pty_process p({{FLEET_DRIVER_FIXTURE, "--stations", file, "-j", "2", "report"}, {}, 25, 80, ""});
  // The live block: a line per station, updated in place, and the summary.
  ASSERT_TRUE(p.wait_for_text("step 3")) << p.screen_dump();
  ASSERT_TRUE(p.wait_for_text("2 running, 0 done, 0 failed, 1 waiting")) << p.screen_dump();
  EXPECT_EQ(p.row_text(2).find("three  waiting"), 0u) << p.screen_dump();
  p.send("\x03");
  EXPECT_EQ(p.wait_exit(15000), 128 + SIGINT);
  std::string screen = p.screen_dump();
  EXPECT_NE(screen.find("one      interrupted  130"), std::string::npos) << screen;
  EXPECT_NE(screen.find("two      interrupted  130"), std::string::npos) << screen;
  EXPECT_NE(screen.find("three    not started  -"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("running,"), std::string::npos) << "the live block is wiped: " << screen;
  EXPECT_EQ(held_files(dir), 0u);
  termios now{};
  ASSERT_EQ(tcgetattr(p.master_fd(), &now), 0);
  EXPECT_TRUE(test::same_settings(test::fresh_pty_settings(), now));
}

}  // namespace
