// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl as a program against stationsim on a pty: the real clock, the real kernel tty.
// Every connection takes the console's 27 s, so each test does what it must in few runs, and
// runs that do not depend on each other run side by side.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_process.h"
#include "tests/support/json_schema.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace test {
namespace {

constexpr int run_ms = 180000;  // a run of a few commands, with room for a loaded machine



// The command lines a station's log holds (each log line is a time stamp and the line).
std::vector<std::string> logged_lines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) out.push_back(line.size() > 24 ? line.substr(24) : line);
  return out;
}


TEST(stationctl_process, report_as_text_and_as_json_shows_the_stations_report) {
  station_process text_station, json_station;
  ASSERT_FALSE(text_station.pty_path().empty());
  ASSERT_FALSE(json_station.pty_path().empty());
  ctl_process text({"--line", text_station.pty_path(), "report"});
  ctl_process json({"--line", json_station.pty_path(), "report", "--json"});
  ASSERT_EQ(text.finish(run_ms), 0) << text.err();
  ASSERT_EQ(json.finish(run_ms), 0) << json.err();
  EXPECT_NE(text.out().find("Модель              RS-100\n"), std::string::npos) << text.out();
  EXPECT_NE(text.out().find("Уровень передачи    128\nУровень обнаружен   64\nУсиление            100\n"),
            std::string::npos)
      << text.out();
  EXPECT_NE(text.out().find("Канал 7             106\nКанал 8             0\n"), std::string::npos) << text.out();
  EXPECT_EQ(std::count(json.out().begin(), json.out().end(), '\n'), 1);
  EXPECT_NE(json.out().find("\"tx_level\":128,\"detect_level\":64,\"gain_level\":100,"
                            "\"iv_number\":12,\"serial_number\":\"004217\""),
            std::string::npos)
      << json.out();
  EXPECT_EQ(text.err(), "");
  EXPECT_EQ(text.progress(), "connecting COM1\t27\nreleasing COM1\t9\ndone\t0\n");
}

TEST(stationctl_process, profile_saved_from_one_station_applied_to_another_with_other_settings) {
  scratch_dir dir("stationctl");
  std::string password = dir.file("password");
  write_text(password, "654321\n");
  station_process first, second({"--password", "654321"});
  ASSERT_FALSE(first.pty_path().empty());
  ASSERT_FALSE(second.pty_path().empty());
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", dir.path()}};

  // The second station gets other settings while the first one's are saved.
  std::string profile = dir.file("first.profile");
  ctl_process save({"--line", first.pty_path(), "save", profile}, env);
  ctl_process other({"--line", second.pty_path(), "--password-file", password, "set", "tx_level=200"}, env);
  ASSERT_EQ(save.finish(run_ms), 0) << save.err();
  ASSERT_EQ(other.finish(run_ms), 0) << other.err();
  EXPECT_EQ(other.out(), "tx_level: 128 -> 200\n");

  ctl_process apply({"--line", second.pty_path(), "--password-file", password, "apply", profile, "--json"}, env);
  ASSERT_EQ(apply.finish(run_ms), 0) << apply.err();
  EXPECT_EQ(apply.out(), "{\"schema\":1,\"status\":0,\"changed\":[\"tx_level\"],\"sent\":[],\"failed\":[]}\n");

  std::string after = dir.file("second.profile");
  ctl_process check({"--line", second.pty_path(), "save", after}, env);
  ASSERT_EQ(check.finish(run_ms), 0) << check.err();
  EXPECT_EQ(settings_part(file_text(after)), settings_part(file_text(profile)));
  EXPECT_NE(file_text(profile).find("\n# serial number: 004217\n# port: COM1 (" + first.pty_path() + ")\n"),
            std::string::npos);

  std::string audit = file_text(dir.file("stationctl/audit.jsonl"));
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 2) << audit;
  EXPECT_TRUE(matches_schema(audit, "audit"));
  EXPECT_NE(audit.find("\"setting\":\"tx_level\",\"old\":200,\"new\":128,\"outcome\":\"confirmed\""),
            std::string::npos)
      << audit;
}

TEST(stationctl_process, dry_run_sends_nothing_but_the_connections_restarts) {
  scratch_dir dir("stationctl");
  std::string log = dir.file("station.log"), profile = dir.file("p");
  write_text(profile, "tx_level = 200\ngain_level = 100\n");
  station_process station({"--log", log});
  ASSERT_FALSE(station.pty_path().empty());
  ctl_process dry({"--line", station.pty_path(), "apply", profile, "--dry-run"});
  ASSERT_EQ(dry.finish(run_ms), 0) << dry.err();
  EXPECT_EQ(dry.out(), "tx_level: 128 -> 200\n");
  station.stop(SIGTERM);
  const std::vector<std::string> restarts = {"ATZ1     ", "ATZ1     ", "ATZ1     "};
  EXPECT_EQ(logged_lines(file_text(log)), restarts);
}

TEST(stationctl_process, wrong_password_is_status_four) {
  scratch_dir dir("stationctl");
  station_process station;
  ASSERT_FALSE(station.pty_path().empty());
  ctl_process set({"--line", station.pty_path(), "set", "tx_level=200"},
                  {{"STATION_PASSWORD", "654321"}, {"XDG_STATE_HOME", dir.path()}});
  EXPECT_EQ(set.finish(run_ms), 4);
  EXPECT_EQ(set.last_err_line(), "stationctl: wrong password");
  EXPECT_EQ(set.out(), "");
}

TEST(stationctl_process, station_silent_mid_apply_is_status_three_and_the_audit_shows_what_was_done) {
  scratch_dir dir("stationctl");
  std::string audit = dir.file("audit"), profile = dir.file("p");
  write_text(profile, "iv_number = 345\ntx_level = 200\n");
  // Seven lines answered: the two restarts, the password and its report, the ИВ's three.
  station_process station({"--silence-after", "7"});
  ASSERT_FALSE(station.pty_path().empty());
  ctl_process apply({"--line", station.pty_path(), "--audit", audit, "apply", profile}, {{"STATION_PASSWORD", "123456"}});
  EXPECT_EQ(apply.finish(run_ms), 3);
  EXPECT_EQ(apply.last_err_line(), "stationctl: the station did not confirm the command for tx_level");
  std::string trail = file_text(audit);
  EXPECT_TRUE(matches_schema(trail, "audit"));
  EXPECT_NE(trail.find("\"setting\":\"iv_number\",\"old\":12,\"new\":345,\"outcome\":\"confirmed\"}\n"),
            std::string::npos)
      << trail;
  EXPECT_NE(trail.find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"not_confirmed\"}\n"),
            std::string::npos)
      << trail;
  struct stat st{};
  ASSERT_EQ(::stat(audit.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(stationctl_process, killed_it_lets_the_line_go_and_dies_of_the_signal) {
  station_process station;
  ASSERT_FALSE(station.pty_path().empty());
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ctl_process report({"--line", station.pty_path(), "report"});
    ASSERT_TRUE(report.wait_for_progress("connecting COM1\t27\n", 10000));
    ASSERT_EQ(kill(report.pid(), sig), 0);
    // The search is never cut in the middle of a line: it ends, and the station is let go.
    EXPECT_EQ(report.finish(run_ms), 128 + sig);
    EXPECT_NE(report.progress().find("releasing COM1\t9\n"), std::string::npos) << report.progress();
    EXPECT_EQ(report.out(), "");
    // The line was let go: the next run opens the same device and finds the station.
    if (sig == SIGINT) {
      ctl_process again({"--line", station.pty_path(), "report", "--json"});
      EXPECT_EQ(again.finish(run_ms), 0) << again.err();
    }
  }
}

// Mistakes on the command line end the run with status 1 before a password is asked or a line
// opened, and a password given there is never repeated.
TEST(stationctl_process, command_line_mistakes_are_usage_errors_that_repeat_no_password) {
  scratch_dir dir("stationctl");
  const std::map<std::string, std::string> env{{"XDG_STATE_HOME", dir.path()}, {"STATION_PASSWORD", "654321"}};
  const struct {
    std::vector<std::string> args;
    std::string last_line;
  } cases[] = {
      {{"--password", "SECRET", "set", "tx_level=1"},
       "stationctl: the password is never taken from the command line; use --password-file FILE or "
       "STATION_PASSWORD (see stationctl --help)"},
      {{"--passw=SECRET", "report"},
       "stationctl: the password is never taken from the command line; use --password-file FILE or "
       "STATION_PASSWORD (see stationctl --help)"},
      {{"--line", "sim:bogus=1", "report"}, "stationctl: --line sim:bogus=1: unknown option 'bogus' (see stationctl --help)"},
      {{"--line", "sim:password=SECRET7,echo-delay=5", "set", "tx_level=1"},
       "stationctl: --line sim:password=***,echo-delay=5: the password has 1 to 6 characters (see stationctl --help)"},
      {{"--line", "rfc2217:localhost", "report"},
       "stationctl: --line rfc2217:localhost: expected rfc2217:HOST:PORT with a port from 1 to 65535 (see "
       "stationctl --help)"},
  };
  for (const auto& c : cases) {
    ctl_process run(c.args, env);
    EXPECT_EQ(run.finish(10000), 1) << c.args[0];
    EXPECT_EQ(run.last_err_line(), c.last_line);
    EXPECT_EQ(run.err().find("SECRET"), std::string::npos) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.progress(), "");
  }
}

TEST(stationctl_process, password_is_asked_on_the_terminal_without_echo_and_progress_shown_there) {
  scratch_dir dir("stationctl");
  pty_process::options o;
  o.argv = {bin_path("stationctl"), "--line", "none", "set", "tx_level=200"};
  o.env = {{"XDG_STATE_HOME", dir.path()}};
  pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("Station password: "));
  p.send("secret\r");
  // Standard error is the terminal: the step, the port and the time against the expected time.
  EXPECT_TRUE(p.wait_for_text("connecting COM1: 1 s of about 27 s")) << p.screen_dump();
  EXPECT_EQ(p.wait_exit(30000), 2);
  EXPECT_EQ(p.screen_dump().find("secret"), std::string::npos) << p.screen_dump();
  EXPECT_NE(p.screen_dump().find("no station found on COM1 (none)"), std::string::npos) << p.screen_dump();
}

// With --json a script reads its answer on standard output: a refusal is there too, in the
// schema's error object (checked by ctl_process), the same words as on standard error.
TEST(stationctl_process, a_usage_error_with_json_is_the_error_object) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "save"}, {"report", "--json", "--colour"}}) {
    ctl_process run(args);
    EXPECT_EQ(run.finish(10000), 1) << args[0];
    std::string why = run.last_err_line().substr(std::string("stationctl: ").size());
    why = why.substr(0, why.find(" (see stationctl --help)"));
    EXPECT_EQ(run.out(), "{\"schema\":1,\"status\":1,\"error\":\"" + why + "\"}\n");
  }
}

// The reason no station was found names the port that could not be opened first, as the
// search met it, not only the last port tried.
TEST(stationctl_process, no_station_found_names_every_port_that_could_not_be_opened) {
  station_process station;
  ASSERT_FALSE(station.pty_path().empty());
  // COM1's device is held as a program that uses it holds it; COM2 is a closed loopback port.
  int fd = ::open(station.pty_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ctl_process report({"--json", "report"}, {{"COM1", station.pty_path()}, {"COM2", "tcp:127.0.0.1:1"},
                                            {"COM3", "none"}, {"COM4", "none"}});
  EXPECT_EQ(report.finish(run_ms), 2) << report.err();
  ::close(fd);
  std::string last = report.last_err_line();
  size_t com1 = last.find("COM1=" + station.pty_path() + ": Device or resource busy");
  size_t com2 = last.find("COM2=tcp:127.0.0.1:1: ");
  EXPECT_EQ(last.rfind("stationctl: no station found on COM1-COM4: ", 0), 0u) << last;
  EXPECT_NE(com1, std::string::npos) << last;
  EXPECT_NE(com2, std::string::npos) << last;
  EXPECT_LT(com1, com2) << last;
}

// A simulated station's password in --line is the station's secret: the message that no station
// answered names the mapping without it.
TEST(stationctl_process, no_station_found_names_the_line_without_its_password) {
  ctl_process silent({"--line", "sim:no-echo,password=hunt42", "report"});
  EXPECT_EQ(silent.finish(30000), 2) << silent.err();
  EXPECT_EQ(silent.err().find("hunt42"), std::string::npos) << silent.err();
  EXPECT_NE(silent.err().find("no station found on COM1 (sim:no-echo,password=***)"), std::string::npos)
      << silent.err();
}

}  // namespace
}  // namespace test
