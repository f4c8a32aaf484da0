// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl --stations on fifty stations at once, each a stationsim on its own pty, through
// apply of a profile that changes one level; beside it the same apply on one station alone.
// Figures: the wall time of both and their ratio, the CPU seconds of the whole fleet run (the
// fleet and every station process it reaped), its peak memory (the resident sizes of the
// fleet and all its running children added up, sampled every 100 ms), and how many stations
// ended done (zero lost: all fifty), with the audit trail's lines for the change.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

extern char** environ;

namespace {

constexpr int fleet_size = 50;
constexpr int give_up_s = 600;
constexpr const char* profile_text = "# one level unlike the station's own\ntx_level = 77\n";

// Resident memory of a process and of every descendant, in KiB.
long tree_rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long kib = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) kib = std::atol(line.c_str() + 6);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) kib += tree_rss_kib(child);
  }
  return kib;
}

struct measured {
  int status = -1;
  double wall_s = 0, cpu_s = 0;
  long peak_kib = 0, largest_kib = 0;
  std::string out;
};

// Runs stationctl with args, its standard output into a file; waits up to give_up_s.
measured run_stationctl(const std::vector<std::string>& args, const std::string& out_file) {
  std::vector<std::string> all{"stationctl"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  measured m;
  pid_t pid;
  auto started = std::chrono::steady_clock::now();
  std::string program = test::bin_path("stationctl");
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return m;
  rusage usage{};
  int wait_status = 0;
  for (;;) {
    pid_t done = wait4(pid, &wait_status, WNOHANG, &usage);
    if (done == pid) break;
    m.peak_kib = std::max(m.peak_kib, tree_rss_kib(pid));
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(give_up_s)) {
      kill(pid, SIGTERM);
      waitpid(pid, &wait_status, 0);
      return m;
    }
    usleep(100000);
  }
  m.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The rusage of a child counts the children it reaped, the stations of a fleet.
  m.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.largest_kib = usage.ru_maxrss;
  m.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::ifstream in(out_file);
  std::ostringstream text;
  text << in.rdbuf();
  m.out = text.str();
  return m;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void fleet_apply_one_level(benchmark::State& state) {
  test::scratch_dir dir("fleet-bench");
  std::vector<std::unique_ptr<test::station_process>> stations;
  for (int i = 0; i <= fleet_size; ++i) {
    stations.push_back(std::make_unique<test::station_process>());
    if (stations.back()->pty_path().empty()) {
      state.SkipWithError("a station did not start");
      return;
    }
  }
  std::ofstream(dir.file("profile")) << profile_text;
  {
    std::ofstream file(dir.file("stations"));
    for (int i = 0; i < fleet_size; ++i) file << "s" << i << " " << stations[size_t(i)]->pty_path() << "\n";
  }
  setenv("STATION_PASSWORD", "123456", 1);
  for (auto _ : state) {
    measured alone = run_stationctl(
        {"--line", stations.back()->pty_path(), "--audit", dir.file("alone.audit"), "apply", dir.file("profile")},
        dir.file("alone.out"));
    if (alone.status != 0) {
      state.SkipWithError("one station alone did not apply the profile");
      return;
    }
    measured fleet = run_stationctl({"--stations", dir.file("stations"), "--audit", dir.file("fleet.audit"), "--json",
                                     "apply", dir.file("profile")},
                                    dir.file("fleet.out"));
    std::ifstream audit(dir.file("fleet.audit"));
    std::ostringstream audit_text;
    audit_text << audit.rdbuf();
    size_t done = count(fleet.out, "\"outcome\":\"done\"");
    state.counters["alone_wall_s"] = alone.wall_s;
    state.counters["fleet_wall_s"] = fleet.wall_s;
    state.counters["fleet_to_alone"] = alone.wall_s > 0 ? fleet.wall_s / alone.wall_s : 0;
    state.counters["fleet_cpu_s"] = fleet.cpu_s;
    state.counters["fleet_peak_rss_mib"] = double(fleet.peak_kib) / 1024;
    state.counters["largest_process_rss_mib"] = double(fleet.largest_kib) / 1024;
    state.counters["fleet_status"] = fleet.status;
    state.counters["stations_done"] = double(done);
    state.counters["stations_lost"] = double(fleet_size) - double(done);
    state.counters["audit_lines_tx_level"] = double(count(audit_text.str(), "tx_level"));
  }
}

BENCHMARK(fleet_apply_one_level)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
