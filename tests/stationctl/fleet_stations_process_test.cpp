// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl --stations against stationsim stations on ptys, on the real clock: a handful of
// stations, one silent and one with a password of its own, and a Ctrl-C in the middle.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "stationctl/fleet_child.h"
#include "tests/stationctl/fleet_process.h"
#include "tests/support/json_schema.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

constexpr int run_ms = 240000;  // connect, unlock, a level, the report again, release: with room

// Whether another program could take the line now (its holder's lock and exclusivity gone).
bool line_free(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(fleet_stations_process, the_others_succeed_and_the_silent_one_fails_in_its_own_words) {
  test::scratch_dir dir("fleet-stations");
  test::station_process north, south, own({"--password", "4242"}), silent({"--no-echo"});
  for (auto* s : {&north, &south, &own, &silent}) ASSERT_FALSE(s->pty_path().empty());
  std::ofstream(dir.file("pw")) << "123456\n";
  std::ofstream(dir.file("own.pw")) << "4242\n";
  std::ofstream(dir.file("profile")) << "tx_level = 77\n";
  std::ofstream(dir.file("stations")) << "# four stations\n"
                                      << "north  " << north.pty_path() << "\n"
                                      << "silent " << silent.pty_path() << "\n"
                                      << "own    " << own.pty_path() << " own.pw\n"
                                      << "south  " << south.pty_path() << "\n";
  test::fleet_ended e = test::run_fleet(test::bin_path("stationctl"),
                                        {"--stations", dir.file("stations"), "--password-file", dir.file("pw"),
                                         "--audit", dir.file("audit"), "--json", "apply", dir.file("profile")},
                                        run_ms);
  EXPECT_EQ(e.status, 2) << e.err;
  EXPECT_TRUE(test::matches_schema(e.out, "fleet_station"));
  auto got = lines_of(e.out);
  ASSERT_EQ(got.size(), 4u) << e.out;
  for (size_t i : {0u, 2u, 3u}) {
    EXPECT_NE(got[i].find("\"outcome\":\"done\",\"status\":0,"), std::string::npos) << got[i];
    EXPECT_NE(got[i].find("\"result\":{"), std::string::npos) << got[i];
  }
  EXPECT_EQ(got[1].find("{\"schema\":1,\"station\":\"silent\",\"mapping\":\"" + silent.pty_path() +
                        "\",\"outcome\":\"failed\",\"status\":2,"),
            0u)
      << got[1];
  EXPECT_NE(got[1].find("\"reason\":\"stationctl: no station found on COM1 (" + silent.pty_path() + ")\""),
            std::string::npos)
      << got[1];
  // One line per change per station in the shared audit trail.
  std::ifstream audit(dir.file("audit"));
  std::ostringstream trail;
  trail << audit.rdbuf();
  EXPECT_TRUE(test::matches_schema(trail.str(), "audit"));
  EXPECT_EQ(test::occurrences(trail.str(), "\"setting\":\"tx_level\",\"old\":128,\"new\":77"), 3u)
      << trail.str();
  // Each station's line names its own device: on its own COM1, the port alone would not.
  for (auto* s : {&north, &south, &own})
    EXPECT_EQ(test::occurrences(trail.str(), "\"port\":\"COM1 (" + s->pty_path() + ")\""), 1u) << trail.str();
  // The log of events names every end.
  EXPECT_EQ(test::occurrences(e.err, "ended: done in"), 3u) << e.err;
  EXPECT_EQ(test::occurrences(e.err, "silent  ended: failed (2): stationctl: no station found"), 1u) << e.err;
  for (auto* s : {&north, &south, &own, &silent}) EXPECT_TRUE(line_free(s->pty_path()));
}

TEST(fleet_stations_process, a_station_whose_line_another_program_holds_says_who_holds_it) {
  test::scratch_dir dir("fleet-held");
  test::station_process held, free;
  for (auto* s : {&held, &free}) ASSERT_FALSE(s->pty_path().empty());
  // This test holds the line as a program that uses it does.
  int fd = ::open(held.pty_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  std::ofstream(dir.file("stations")) << "held " << held.pty_path() << "\nfree " << free.pty_path() << "\n";
  test::fleet_ended e = test::run_fleet(test::bin_path("stationctl"),
                                        {"--stations", dir.file("stations"), "--json", "report"}, run_ms);
  ::close(fd);
  EXPECT_EQ(e.status, 2) << e.err;
  auto got = lines_of(e.out);
  ASSERT_EQ(got.size(), 2u) << e.out;
  const std::string holder = "Device or resource busy (held by fleet_stations_, pid " + std::to_string(::getpid()) + ")";
  EXPECT_NE(got[0].find("\"reason\":\"stationctl: no station found on COM1 (" + held.pty_path() + "): COM1=" +
                        held.pty_path() + ": " + holder + "\""),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[1].find("\"outcome\":\"done\""), std::string::npos) << got[1];
}

TEST(fleet_stations_process, a_line_a_fleets_station_holds_is_said_to_be_held_by_stationctl) {
  test::scratch_dir dir("fleet-holder");
  std::string log = dir.file("station.log");
  std::ofstream(log).flush();
  test::station_process station({"--log", log});
  ASSERT_FALSE(station.pty_path().empty());
  std::ofstream(dir.file("stations")) << "a " << station.pty_path() << "\n";
  stationctl::fleet_child fleet;
  std::string error;
  ASSERT_TRUE(fleet.start(test::bin_path("stationctl"), {"stationctl", "--stations", dir.file("stations"), "report"},
                          error))
      << error;
  // Its first line sent: the fleet's station holds the line.
  ASSERT_TRUE(test::wait_for_log(log, "ATZ1", run_ms));
  test::fleet_ended second =
      test::run_fleet(test::bin_path("stationctl"), {"--line", station.pty_path(), "report"}, run_ms);
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find("Device or resource busy (held by stationctl, pid "), std::string::npos) << second.err;
  int status = -1;
  test::deadline limit(run_ms);
  while (!fleet.reap(status) && !limit.passed()) {
    pollfd p{fleet.exit_fd(), POLLIN, 0};
    ::poll(&p, 1, limit.left_ms());
    std::string ignored;
    for (int fd : {fleet.out_fd(), fleet.err_fd()})
      if (fd >= 0) fleet.read_some(fd, ignored);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The command line and the environment of each running child of the process pid.
std::vector<std::string> children_words(pid_t pid) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(text.substr(paren + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent != long(pid)) continue;
    for (const char* part : {"cmdline", "environ"}) {
      std::ifstream in(entry.path() / part);
      out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return out;
}

TEST(fleet_stations_process, a_simulated_stations_password_is_on_no_command_line_and_in_no_output) {
  test::scratch_dir dir("fleet-secret");
  std::ofstream(dir.file("stations")) << "s sim:password=424242\n";
  stationctl::fleet_child fleet;
  std::string error;
  ASSERT_TRUE(fleet.start(test::bin_path("stationctl"),
                          {"stationctl", "--stations", dir.file("stations"), "--json", "report"}, error))
      << error;
  std::string out, err;
  size_t children_seen = 0;
  int status = -1;
  test::deadline limit(run_ms);
  while (!fleet.reap(status) && !limit.passed()) {
    std::vector<pollfd> fds{{fleet.exit_fd(), POLLIN, 0}};
    for (int fd : {fleet.out_fd(), fleet.err_fd()})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), limit.left_ms());
    if (fleet.out_fd() >= 0) fleet.read_some(fleet.out_fd(), out);
    if (fleet.err_fd() >= 0) fleet.read_some(fleet.err_fd(), err);
    // The station is searching: its process is there to be looked at.
    if (children_seen == 0 && err.find("connecting COM1") != std::string::npos) {
      std::vector<std::string> words = children_words(fleet.pid());
      children_seen = words.size() / 2;
      for (const std::string& w : words) EXPECT_EQ(w.find("424242"), std::string::npos) << w;
    }
  }
  test::read_what_is_left(fleet, out, err);
  EXPECT_EQ(children_seen, 1u) << err;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_NE(out.find("\"station\":\"s\",\"mapping\":\"sim:password=***\",\"outcome\":\"done\""), std::string::npos)
      << out;
  EXPECT_EQ((out + err).find("424242"), std::string::npos) << out << err;
}

TEST(fleet_stations_process, ctrl_c_in_the_middle_lets_every_line_go_and_leaves_the_terminal_as_it_was) {
  test::scratch_dir dir("fleet-interrupt");
  test::station_process a, b, c, silent({"--no-echo"});
  for (auto* s : {&a, &b, &c, &silent}) ASSERT_FALSE(s->pty_path().empty());
  std::ofstream(dir.file("stations")) << "silent " << silent.pty_path() << "\na " << a.pty_path() << "\nb "
                                      << b.pty_path() << "\nc " << c.pty_path() << "\n";
  test::pty_process p({{test::bin_path("stationctl"), "--stations", dir.file("stations"), "-j", "3", "report"},
                       {},
                       25,
                       80,
                       ""});
  // The silent station gives up within seconds and the next one starts; then the stop.
  ASSERT_TRUE(p.wait_for_text("silent  failed (2)", 60000)) << p.screen_dump();
  ASSERT_TRUE(p.wait_for_text("3 running, 0 done, 1 failed, 0 waiting", 10000)) << p.screen_dump();
  p.pump(2000);
  p.send("\x03");
  // Each finishes its search (never cut in the middle of a line) and lets its station go.
  EXPECT_EQ(p.wait_exit(120000), 128 + SIGINT) << p.screen_dump();
  std::string screen = p.screen_dump();
  EXPECT_NE(screen.find("silent   failed       2 "), std::string::npos) << screen;
  for (const char* name : {"a        interrupted  130 ", "b        interrupted  130 ", "c        interrupted  130 "})
    EXPECT_NE(screen.find(name), std::string::npos) << name << "\n" << screen;
  for (auto* s : {&a, &b, &c, &silent}) EXPECT_TRUE(line_free(s->pty_path())) << s->pty_path();
  termios now{};
  ASSERT_EQ(tcgetattr(p.master_fd(), &now), 0);
  EXPECT_TRUE(test::same_settings(test::fresh_pty_settings(), now));
}

}  // namespace
