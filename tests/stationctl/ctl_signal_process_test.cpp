// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl stopped from outside while it changes a station, against stationsim on ptys: a
// signal ends the command at the end of the line in flight, the station is let go as the
// console leaves it (its restart locks it again), the audit trail and the JSON result say what
// was done, and the program dies of the signal. A second signal ends it at once; a stop
// signal stops it between two lines. The fleet passes a stop on to every station.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <poll.h>

#include <memory>
#include <optional>
#include <sstream>

#include "stationctl/fleet_child.h"
#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_process.h"
#include "tests/stationctl/fleet_process.h"
#include "tests/support/json_schema.h"
#include "tests/support/process_helpers.h"

namespace test {
namespace {

constexpr int run_ms = 180000;
const char* const set_two[] = {"set", "iv_number=345", "tx_level=200"};

// The command lines of a station's log, time stamps taken off.
std::vector<std::string> logged(const std::string& log_path) {
  std::vector<std::string> out;
  std::istringstream in(file_text(log_path));
  for (std::string line; std::getline(in, line);) out.push_back(line.size() > 24 ? line.substr(24) : line);
  return out;
}

// The two restarts of the connection, the password and its report, the ИВ number's first line.
const std::vector<std::string> up_to_the_cut = {"ATZ1     ", "ATZ1     ", "AT******", "AT\\S", "AT\\A345"};

std::vector<std::string> plus(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

struct signalled_run {
  int sig;
  std::unique_ptr<station_process> station;
  std::string log, audit;
  std::unique_ptr<ctl_process> ctl;
};

TEST(stationctl_signals, each_ending_signal_finishes_the_line_lets_the_station_go_and_ends_the_program) {
  scratch_dir dir("stationctl-signals");
  std::vector<signalled_run> runs;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    signalled_run r{sig, nullptr, dir.file(std::to_string(sig) + ".log"), dir.file(std::to_string(sig) + ".audit"), {}};
    r.station = std::make_unique<station_process>(std::vector<std::string>{"--log", r.log});
    ASSERT_FALSE(r.station->pty_path().empty());
    std::vector<std::string> args = {"--line", r.station->pty_path(), "--audit", r.audit, "--json"};
    args.insert(args.end(), std::begin(set_two), std::end(set_two));
    r.ctl = std::make_unique<ctl_process>(args, std::map<std::string, std::string>{{"STATION_PASSWORD", "123456"}});
    runs.push_back(std::move(r));
  }
  // Each gets its signal as it starts on the ИВ number, while that command's first line is sent.
  for (signalled_run& r : runs) {
    ASSERT_TRUE(r.ctl->wait_for_progress("setting iv_number\t", run_ms)) << r.ctl->err();
    ASSERT_EQ(kill(r.ctl->pid(), r.sig), 0);
  }
  for (signalled_run& r : runs) {
    std::string name = std::string("SIG") + sigabbrev_np(r.sig);
    SCOPED_TRACE(name);
    EXPECT_EQ(r.ctl->finish(run_ms), 128 + r.sig) << r.ctl->err();
    EXPECT_EQ(r.ctl->out(), "{\"schema\":1,\"status\":" + std::to_string(128 + r.sig) +
                                ",\"changed\":[],\"sent\":[],\"failed\":[\"iv_number\"]}\n");
    EXPECT_EQ(r.ctl->last_err_line(), "stationctl: interrupted by " + name +
                                          " in the middle of the command for iv_number; the station was let go as "
                                          "the console leaves it");
    // The ИВ number's line was answered; its confirming line and the level were never sent; the
    // station was restarted, which locks it.
    EXPECT_EQ(logged(r.log), plus(up_to_the_cut, "ATZ1     "));
    std::string trail = file_text(r.audit);
    EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 1) << trail;
    EXPECT_TRUE(matches_schema(trail, "audit"));
    EXPECT_NE(trail.find("\"setting\":\"iv_number\",\"old\":12,\"new\":345,\"outcome\":\"interrupted\"}\n"),
              std::string::npos)
        << trail;
    EXPECT_NE(r.ctl->progress().find("releasing COM1\t9\n"), std::string::npos) << r.ctl->progress();
  }
  // Locked again, the ИВ number as it was.
  std::vector<std::unique_ptr<ctl_process>> reports;
  for (signalled_run& r : runs)
    reports.push_back(std::make_unique<ctl_process>(std::vector<std::string>{"--line", r.station->pty_path(), "report", "--json"}));
  for (auto& report : reports) {
    ASSERT_EQ(report->finish(run_ms), 0) << report->err();
    EXPECT_NE(report->out().find("\"iv_number\":12,"), std::string::npos) << report->out();
    EXPECT_NE(report->out().find("\"password\":\"locked\""), std::string::npos) << report->out();
  }
}

TEST(stationctl_signals, a_change_the_station_stored_before_the_signal_is_sent_not_failed) {
  scratch_dir dir("stationctl-signals");
  std::string log = dir.file("station.log"), audit = dir.file("audit");
  write_text(log, "");
  station_process station({"--log", log});
  ASSERT_FALSE(station.pty_path().empty());
  ctl_process set({"--line", station.pty_path(), "--audit", audit, "--json", "set", "tx_level=200"},
                  {{"STATION_PASSWORD", "123456"}});
  // The station logs a line once it has carried it out: the level is stored, and the program
  // is still waiting for the "Ok" of that line, seconds away.
  ASSERT_TRUE(wait_for_log(log, "AT&W", run_ms)) << set.err();
  ASSERT_EQ(kill(set.pid(), SIGTERM), 0);
  EXPECT_EQ(set.finish(run_ms), 128 + SIGTERM) << set.err();
  EXPECT_EQ(set.out(), "{\"schema\":1,\"status\":143,\"changed\":[],\"sent\":[\"tx_level\"],\"failed\":[]}\n");
  EXPECT_EQ(set.last_err_line(), "stationctl: interrupted by SIGTERM once the station had stored tx_level, before the "
                                 "rest of its command; the station was let go as the console leaves it");
  std::string trail = file_text(audit);
  EXPECT_EQ(std::count(trail.begin(), trail.end(), '\n'), 1) << trail;
  EXPECT_NE(trail.find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"stored\"}\n"),
            std::string::npos)
      << trail;
  // The store was the last line of the change; its report was never asked for.
  std::vector<std::string> lines = logged(log);
  auto store = std::find(lines.begin(), lines.end(), "AT&W");
  ASSERT_NE(store, lines.end());
  EXPECT_EQ(std::vector<std::string>(store + 1, lines.end()), std::vector<std::string>{"ATZ1     "});
}

TEST(stationctl_signals, a_second_signal_ends_at_once_and_says_the_station_may_be_left_unlocked) {
  scratch_dir dir("stationctl-signals");
  // In the middle of a line, and in the middle of the release.
  std::string log_line = dir.file("line.log"), log_release = dir.file("release.log");
  station_process in_line({"--log", log_line}), in_release({"--log", log_release});
  ASSERT_FALSE(in_line.pty_path().empty());
  ASSERT_FALSE(in_release.pty_path().empty());
  const std::map<std::string, std::string> env = {{"STATION_PASSWORD", "123456"}};
  auto args = [&](const station_process& s, const std::string& audit) {
    std::vector<std::string> a = {"--line", s.pty_path(), "--audit", audit, "--json"};
    a.insert(a.end(), std::begin(set_two), std::end(set_two));
    return a;
  };
  ctl_process cut_line(args(in_line, dir.file("line.audit")), env);
  ctl_process cut_release(args(in_release, dir.file("release.audit")), env);

  ASSERT_TRUE(cut_line.wait_for_progress("setting iv_number\t", run_ms)) << cut_line.err();
  ASSERT_EQ(kill(cut_line.pid(), SIGINT), 0);
  ASSERT_EQ(kill(cut_line.pid(), SIGTERM), 0);
  // The line alone takes seconds and the release nine more: "at once" is well within both.
  EXPECT_EQ(cut_line.finish(2500), 128 + SIGINT) << cut_line.err();
  EXPECT_NE(cut_line.err().find("stationctl: a second signal: ending at once; the station may be left unlocked\n"),
            std::string::npos)
      << cut_line.err();
  // The JSON result whatever the way out: the command in flight failed, nothing else sent.
  const std::string cut_iv = "{\"schema\":1,\"status\":130,\"changed\":[],\"sent\":[],\"failed\":[\"iv_number\"]}\n";
  EXPECT_EQ(cut_line.out(), cut_iv);
  // A program that runs it is told, on the progress descriptor.
  EXPECT_NE(cut_line.progress().find("\nleft unlocked\n"), std::string::npos) << cut_line.progress();
  EXPECT_NE(file_text(dir.file("line.audit")).find("\"setting\":\"iv_number\",\"old\":12,\"new\":345,"
                                                  "\"outcome\":\"interrupted\"}\n"),
            std::string::npos);
  std::vector<std::string> lines = logged(log_line);
  EXPECT_TRUE(std::find(lines.begin() + 2, lines.end(), "ATZ1     ") == lines.end()) << "no release restart";

  ASSERT_TRUE(cut_release.wait_for_progress("setting iv_number\t", run_ms)) << cut_release.err();
  ASSERT_EQ(kill(cut_release.pid(), SIGINT), 0);
  ASSERT_TRUE(cut_release.wait_for_progress("releasing COM1\t", run_ms)) << cut_release.err();
  ASSERT_EQ(kill(cut_release.pid(), SIGINT), 0);
  EXPECT_EQ(cut_release.finish(2500), 128 + SIGINT) << cut_release.err();
  EXPECT_NE(cut_release.err().find("stationctl: a second signal: ending at once; the station may be left unlocked\n"),
            std::string::npos)
      << cut_release.err();
  EXPECT_EQ(cut_release.out(), cut_iv);
}

TEST(stationctl_signals, a_stop_signal_stops_it_between_two_lines_and_a_continue_lets_it_finish) {
  scratch_dir dir("stationctl-signals");
  std::string log = dir.file("station.log");
  station_process station({"--log", log});
  ASSERT_FALSE(station.pty_path().empty());
  std::vector<std::string> args = {"--line", station.pty_path(), "--audit", dir.file("audit")};
  args.insert(args.end(), std::begin(set_two), std::end(set_two));
  // In the test's session, so that the stop is not dropped as it is for an orphaned group.
  ctl_process set(args, {{"STATION_PASSWORD", "123456"}}, false);
  ASSERT_TRUE(set.wait_for_progress("setting iv_number\t", run_ms)) << set.err();
  ASSERT_EQ(kill(set.pid(), SIGTSTP), 0);
  bool stopped = false;
  deadline limit(30000);
  while (!stopped && !limit.passed()) {
    int st = 0;
    stopped = waitpid(set.pid(), &st, WUNTRACED | WNOHANG) == set.pid() && WIFSTOPPED(st);
    if (!stopped) set.finish(50);  // reads its output meanwhile
  }
  ASSERT_TRUE(stopped);
  // It stopped once the ИВ number's first line had been sent and answered, before the next.
  EXPECT_EQ(logged(log), up_to_the_cut);
  ASSERT_EQ(kill(set.pid(), SIGCONT), 0);
  EXPECT_EQ(set.finish(run_ms), 0) << set.err();
  EXPECT_EQ(set.out(), "iv_number: 12 -> 345\ntx_level: 128 -> 200\n");
}

TEST(stationctl_signals, the_fleets_ctrl_c_lets_every_station_go_with_its_result_and_audit) {
  scratch_dir dir("stationctl-signals");
  std::string log_a = dir.file("a.log"), log_b = dir.file("b.log");
  station_process a({"--log", log_a}), b({"--log", log_b});
  ASSERT_FALSE(a.pty_path().empty());
  ASSERT_FALSE(b.pty_path().empty());
  write_text(dir.file("stations"), "a " + a.pty_path() + "\nb " + b.pty_path() + "\n");
  write_text(dir.file("profile"), "iv_number = 345\ntx_level = 200\n");
  ::setenv("STATION_PASSWORD", "123456", 1);
  fleet_ended e = run_fleet(bin_path("stationctl"),
                            {"--stations", dir.file("stations"), "--audit", dir.file("audit"), "--json", "apply",
                             dir.file("profile")},
                            run_ms, "setting iv_number", SIGINT);
  ::unsetenv("STATION_PASSWORD");
  EXPECT_EQ(e.status, 128 + SIGINT) << e.err;
  EXPECT_EQ(occurrences(e.out, "\"outcome\":\"interrupted\",\"status\":130,"), 2u) << e.out;
  EXPECT_EQ(occurrences(e.out, "\"result\":{\"schema\":1,\"status\":130,\"changed\":[],\"sent\":[],"), 2u) << e.out;
  // Where each was when the stop came (the first to reach the ИВ number brought it), not where
  // its release left it.
  EXPECT_GE(occurrences(e.out, "\"step\":\"setting iv_number\","), 1u) << e.out;
  EXPECT_EQ(occurrences(e.out, "\"step\":\"done\""), 0u) << e.out;
  // Nothing past the line in flight, and each station restarted (locked) at the end.
  for (const std::string& log : {log_a, log_b}) {
    std::vector<std::string> lines = logged(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ATZ1     ") << log;
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "AT\"H") == lines.end()) << log;
  }
  std::string trail = file_text(dir.file("audit"));
  EXPECT_TRUE(matches_schema(trail, "audit"));
  EXPECT_EQ(occurrences(trail, "\"outcome\":\"confirmed\""), 0u) << trail;
  EXPECT_EQ(occurrences(trail, "\"setting\":\"tx_level\""), 0u) << trail;
}

TEST(stationctl_signals, a_second_ctrl_c_to_the_fleet_ends_its_stations_at_once) {
  scratch_dir dir("stationctl-signals");
  station_process a;
  ASSERT_FALSE(a.pty_path().empty());
  write_text(dir.file("stations"), "a " + a.pty_path() + "\n");
  write_text(dir.file("pw"), "123456\n");
  stationctl::fleet_child fleet;
  std::string error;
  ASSERT_TRUE(fleet.start(bin_path("stationctl"),
                          {"stationctl", "--stations", dir.file("stations"), "--password-file", dir.file("pw"),
                           "--audit", dir.file("audit"), "--json", "set", "iv_number=345", "tx_level=200"},
                          error))
      << error;
  std::string out, err;
  int signals = 0, status = 0;
  deadline limit(run_ms);
  std::optional<deadline> after_second;
  while (!fleet.reap(status) && !limit.passed()) {
    pollfd fds[] = {{fleet.exit_fd(), POLLIN, 0}, {fleet.err_fd(), POLLIN, 0}, {fleet.out_fd(), POLLIN, 0}};
    ::poll(fds, 3, 50);
    if (fleet.err_fd() >= 0) fleet.read_some(fleet.err_fd(), err);
    if (fleet.out_fd() >= 0) fleet.read_some(fleet.out_fd(), out);
    if (signals == 0 && err.find("setting iv_number") != std::string::npos) {
      ASSERT_EQ(kill(fleet.pid(), SIGINT), 0);
      ++signals;
    } else if (signals == 1 && err.find("stopping every station") != std::string::npos) {
      ASSERT_EQ(kill(fleet.pid(), SIGINT), 0);
      ++signals;
      after_second.emplace(3000);
    }
    if (after_second && after_second->passed()) break;
  }
  read_what_is_left(fleet, out, err);
  ASSERT_EQ(signals, 2) << err;
  ASSERT_TRUE(WIFSIGNALED(status)) << "the fleet ended within 3 s of the second signal: " << err;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_NE(out.find("\"outcome\":\"interrupted\",\"status\":130,"), std::string::npos) << out;
  // The station that may be left unlocked is named, on standard error and in its line, with
  // what it had done.
  const std::string unlocked = "a second signal ended it at once: the station may be left unlocked";
  EXPECT_NE(err.find("stationctl: a (" + a.pty_path() + "): " + unlocked + "\n"), std::string::npos) << err;
  EXPECT_NE(out.find(",\"reason\":\"" + unlocked + "\",\"step\":\"setting iv_number\",\"result\":{\"schema\":1,"
                     "\"status\":130,\"changed\":[],\"sent\":[],\"failed\":[\"iv_number\"]}}\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(matches_schema(out, "fleet_station"));
  EXPECT_NE(file_text(dir.file("audit")).find("\"setting\":\"iv_number\",\"old\":12,\"new\":345,"
                                             "\"outcome\":\"interrupted\"}\n"),
            std::string::npos);
}

}  // namespace
}  // namespace test
