// SPDX-License-Identifier: GPL-2.0-or-later
// stationsim --pty against a client writing flat out: the station reads at its line's pace and
// leaves the rest in the pty's buffer, so its resident size after the flood stays what it is at
// rest. KIRSA_FLOOD_SECONDS sets the flood's length (default 60); the client either reads the
// echoes as they come or never reads them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/process_helpers.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"), or -1.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (in >> key) {
    if (key == field + ":") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

void pause_ms(int ms) { poll(nullptr, 0, ms); }

void flood(benchmark::State& state) {
  const char* given = std::getenv("KIRSA_FLOOD_SECONDS");
  const int seconds = given ? std::atoi(given) : 60;
  const bool reads_echoes = state.range(0) != 0;
  for (auto _ : state) {
    test::station_process station({"--baud", "115200"});
    const pid_t pid = station.pid();
    int fd = station.pty_path().empty() ? -1 : open(station.pty_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      state.SkipWithError("no pty from stationsim");
      return;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    pause_ms(1000);
    const long at_rest = status_kib(pid, "VmRSS");

    const std::string block(4096, 'x');
    char sink[4096];
    double written = 0;
    auto end = clock_type::now() + std::chrono::seconds(seconds);
    while (clock_type::now() < end) {
      ssize_t n = write(fd, block.data(), block.size());
      if (n > 0) written += double(n);
      if (reads_echoes)
        while (read(fd, sink, sizeof sink) > 0) {
        }
      if (n <= 0) {
        pollfd p{fd, short(POLLOUT | (reads_echoes ? POLLIN : 0)), 0};
        poll(&p, 1, 100);
      }
    }
    const long after = status_kib(pid, "VmRSS");
    const long peak = status_kib(pid, "VmHWM");
    station.stop(SIGTERM);
    close(fd);
    state.counters["rss_at_rest_kib"] = double(at_rest);
    state.counters["rss_after_kib"] = double(after);
    state.counters["rss_peak_kib"] = double(peak);
    state.counters["flood_s"] = seconds;
    state.counters["taken_bytes"] = written;
  }
}

BENCHMARK(flood)->ArgName("reads_echoes")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
