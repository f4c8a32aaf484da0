// SPDX-License-Identifier: GPL-2.0-or-later
// Where the station password may end up while stationctl holds it: never in a core file, and
// in a fleet never in the environment of the fleet or of its stations.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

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

// Where the text is in a stopped process's memory: for each copy, whether it is the console's
// password line ("AT", the password, CR), which the console keeps from the unlock until it lets
// the station go. Empty, with why, when the memory cannot be read (no privilege to trace it).
struct memory_copies {
  size_t lines = 0, others = 0;
  std::string unreadable;
};

memory_copies copies_in_memory(pid_t pid, const std::string& text) {
  memory_copies found;
  std::string proc = "/proc/" + std::to_string(pid);
  int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) {
    found.unreadable = std::string("cannot read its memory: ") + std::strerror(errno);
    return found;
  }
  // A sanitizer's shadow is terabytes of address space reserved but never written; the
  // program's own data is in regions far smaller, so larger ones are left out. Regions are read
  // a piece at a time; the tail of a piece (a copy that straddles two, with the bytes before it
  // that tell what it is) is carried in front of the next.
  constexpr uint64_t largest_region = uint64_t(1) << 32;
  constexpr size_t piece = size_t(1) << 20;
  const size_t carry = text.size() + 12;
  std::string bytes(piece + carry, '\0');
  std::ifstream maps(proc + "/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode >> name;
    if (perms.empty() || perms[0] != 'r' || name == "[vvar]" || name == "[vsyscall]") continue;
    uint64_t from = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    uint64_t to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (to - from > largest_region) continue;
    size_t kept = 0;  // bytes of the last piece carried over
    for (uint64_t at = from; at < to;) {
      size_t want = size_t(std::min<uint64_t>(piece, to - at));
      ssize_t n = ::pread(mem, bytes.data() + kept, want, off_t(at));
      if (n <= 0) break;
      at += uint64_t(n);
      std::string_view seen(bytes.data(), kept + size_t(n));
      for (size_t i = seen.find(text); i != std::string_view::npos; i = seen.find(text, i + 1)) {
        // A copy with its next byte inside the carried tail was counted with the last piece; one
        // whose next byte is not read yet waits for the next piece.
        if (i + text.size() < kept) continue;
        if (i + text.size() >= seen.size() && at < to) break;
        bool console_line = i >= 2 && seen.compare(i - 2, 2, "AT") == 0 && i + text.size() < seen.size() &&
                            seen[i + text.size()] == '\r';
        // The simulated station's own command line, which anyone can read in /proc and which the
        // program reads to tell who holds the other side of its pty: not a copy it made.
        const std::string option = std::string("--password") + '\0';
        bool station_argv = i >= option.size() && seen.compare(i - option.size(), option.size(), option) == 0;
        if (!station_argv) ++(console_line ? found.lines : found.others);
      }
      size_t tail = std::min(seen.size(), carry);
      std::memmove(bytes.data(), seen.data() + seen.size() - tail, tail);
      kept = tail;
    }
  }
  ::close(mem);
  return found;
}

// Once the password has done its work, or was not needed because nothing differs, no copy of it
// is left in the program's memory but the console's own password line (kept for the АОН
// toggle, which unlocks again after its restart, until the station is let go). The whole of the
// stopped process's memory is read. What this cannot see: copies in the kernel (a pipe's or a
// tty's buffer) and in the station's process.
TEST(stationctl_secret, after_its_use_no_copy_of_the_password_is_left_but_the_consoles_line) {
  scratch_dir dir("stationctl-secret");
  const std::string secret = "Zq7Wk9";
  station_process station({"--password", secret});
  ASSERT_FALSE(station.pty_path().empty());
  write_text(dir.file("pw"), secret + "\n");
  ASSERT_EQ(chmod(dir.file("pw").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string setting, stop_at;
    size_t lines;  // copies of the console's line
  } cases[] = {
      // The station's detection level is 64 already: nothing is sent, nothing unlocked.
      {"nothing differs", "detect_level=64", "releasing COM1\t", 0},
      {"unlocked and changing", "tx_level=201", "setting tx_level\t", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ctl_process set({"--line", station.pty_path(), "--password-file", dir.file("pw"), "--audit", dir.file("audit"),
                     "set", c.setting});
    ASSERT_TRUE(set.wait_for_progress(c.stop_at, run_ms)) << set.err();
    ASSERT_EQ(kill(set.pid(), SIGSTOP), 0);
    siginfo_t stopped{};
    ASSERT_EQ(waitid(P_PID, id_t(set.pid()), &stopped, WSTOPPED), 0);
    memory_copies found = copies_in_memory(set.pid(), secret);
    ASSERT_EQ(kill(set.pid(), SIGCONT), 0);
    EXPECT_EQ(set.finish(run_ms), 0) << set.err();
    if (!found.unreadable.empty()) GTEST_SKIP() << found.unreadable;
    EXPECT_EQ(found.others, 0u);
    EXPECT_EQ(found.lines, c.lines);
  }
}

}  // namespace
}  // namespace test