// SPDX-License-Identifier: GPL-2.0-or-later
// Where the station password may end up while stationctl holds it: never in a core file, and
// in a fleet never in the environment of the fleet or of its stations.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "stationctl/fleet_child.h"
#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_process.h"
#include "tests/stationctl/fleet_process.h"
#include "tests/support/process_helpers.h"

namespace test {
namespace {

constexpr int run_ms = 180000;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(stationctl_secret, a_crash_while_it_holds_the_password_writes_no_core_file) {
  scratch_dir dir("stationctl-secret");
  station_process station;
  ASSERT_FALSE(station.pty_path().empty());
  // Its working folder is the scratch folder: a core file would be written there.
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Started as after "ulimit -c unlimited".
  rlimit before{}, cores{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
  if (before.rlim_max == 0) GTEST_SKIP() << "core files cannot be allowed on this machine";
  cores = {before.rlim_max, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &cores), 0);
  ctl_process set({"--line", station.pty_path(), "--audit", dir.file("audit"), "set", "tx_level=200"},
                  {{"STATION_PASSWORD", "123456"}});
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &before), 0);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_TRUE(set.wait_for_progress("setting tx_level\t", run_ms)) << set.err();
  ASSERT_EQ(kill(set.pid(), SIGSEGV), 0);
  EXPECT_EQ(set.finish(run_ms), 128 + SIGSEGV);
  EXPECT_FALSE(set.core_dumped());
  std::vector<std::string> left = names_in(dir.path());
  EXPECT_EQ(left, std::vector<std::string>{"audit"});
}

std::string environment_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(stationctl_secret, the_fleet_hands_station_password_on_without_keeping_it_in_any_environment) {
  scratch_dir dir("stationctl-secret");
  const std::string secret = "q7w3e9";
  station_process a({"--password", secret}), b({"--password", secret});
  ASSERT_FALSE(a.pty_path().empty());
  ASSERT_FALSE(b.pty_path().empty());
  write_text(dir.file("stations"), "a " + a.pty_path() + "\nb " + b.pty_path() + "\n");
  ::setenv("STATION_PASSWORD", secret.c_str(), 1);
  stationctl::fleet_child fleet;
  std::string error;
  ASSERT_TRUE(fleet.start(bin_path("stationctl"),
                          {"stationctl", "--stations", dir.file("stations"), "--audit", dir.file("audit"), "set",
                           "tx_level=200"},
                          error))
      << error;
  ::unsetenv("STATION_PASSWORD");
  std::string out, err;
  deadline limit(run_ms);
  int status = 0;
  bool looked = false;
  while (!fleet.reap(status) && !limit.passed()) {
    pollfd fds[] = {{fleet.exit_fd(), POLLIN, 0}, {fleet.err_fd(), POLLIN, 0}, {fleet.out_fd(), POLLIN, 0}};
    ::poll(fds, 3, 100);
    if (fleet.err_fd() >= 0) fleet.read_some(fleet.err_fd(), err);
    if (fleet.out_fd() >= 0) fleet.read_some(fleet.out_fd(), out);
    // Both stations past their password: every process of the fleet is there to be looked at.
    if (!looked && occurrences(err, "setting tx_level") == 2) {
      looked = true;
      EXPECT_EQ(environment_of(fleet.pid()).find(secret), std::string::npos);
      std::ifstream children("/proc/" + std::to_string(fleet.pid()) + "/task/" + std::to_string(fleet.pid()) +
                             "/children");
      int n = 0;
      for (pid_t child; children >> child; ++n)
        EXPECT_EQ(environment_of(child).find(secret), std::string::npos) << child;
      EXPECT_EQ(n, 2);
    }
  }
  EXPECT_TRUE(looked) << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_EQ(occurrences(file_text(dir.file("audit")), "\"outcome\":\"confirmed\""), 2u);
}

}  // namespace
}  // namespace test
