// SPDX-License-Identifier: GPL-2.0-or-later
// The console against libvterm on the same ANSI input (code page 866 for the console, the same
// text as UTF-8 for libvterm); prints how many times as fast the console is.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdio>
#include <map>
#include <string>

#include "linekit/console.h"
#include "pc/cp866.h"
#include "pc/machine.h"
#include "pc/power.h"

namespace {

// A terminal session's worth of output: text lines, colours, cursor moves, clears and box
// drawing, scrolling through the window many times.
std::string ansi_input() {
  std::string s;
  for (int i = 0; i < 400; ++i) {
    s += "\x1B[1;32mOK\x1B[0m line " + std::to_string(i) + ": the station answers \x1B[33m" +
         std::to_string(i * 7 % 641) + "\x1B[0m\r\n";
    s += "\t\x1B[36mchannel\x1B[0m\t" + std::to_string(i) + "\tlevel -" + std::to_string(i % 40) + " dB\r\n";
    if (i % 25 == 0) {
      s += "\x1B[s\x1B[3;10H\x1B[1;37;44m";
      s += pc::cp866("┌────────────────────────────┐").view();
      s += "\x1B[4;10H";
      s += pc::cp866("│ Кирса: канал 100, уровень 5 │").view();
      s += "\x1B[5;10H";
      s += pc::cp866("└────────────────────────────┘").view();
      s += "\x1B[0m\x1B[u";
    }
    if (i % 97 == 0) s += "\x1B[2J\x1B[H";
    if (i % 13 == 0) s += "\x1B[10;1H\x1B[K\x1B[5A\x1B[3C\x1B[J";
  }
  return s;
}

std::string to_utf8(const std::string& cp866) {
  std::string out;
  for (unsigned char c : cp866) {
    pc::append_utf8(out, c < 0x80 ? char32_t(c) : pc::cp866_unicode[c]);
  }
  return out;
}

const std::string& input() {
  static const std::string s = ansi_input();
  return s;
}

void bm_console(benchmark::State& state) {
  pc::machine_config config;
  config.clock = pc::clock_kind::virtual_clock;
  pc::power_on(config);
  linekit::console_start();
  linekit::console.window = {0, 0, 23, 79};
  const std::string& in = input();
  for (auto _ : state) {
    linekit::console_write(in);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  pc::power_off();
}

void bm_libvterm(benchmark::State& state) {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const std::string in = to_utf8(input());
  for (auto _ : state) {
    vterm_input_write(vt, in.data(), in.size());
    benchmark::ClobberMemory();
  }
  // Throughput in the console's bytes, so the two rates compare the same text.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input().size()));
  vterm_free(vt);
}

BENCHMARK(bm_console);
BENCHMARK(bm_libvterm);

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) seconds_per_iteration[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds_per_iteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.seconds_per_iteration;
  if (t.count("bm_console") && t.count("bm_libvterm") && t["bm_console"] > 0) {
    double ratio = t["bm_libvterm"] / t["bm_console"];
    std::printf("console throughput / libvterm throughput on the same input: %.2f (%s)\n", ratio,
                ratio >= 1 ? "at least as fast" : "SLOWER");
    return ratio >= 1 ? 0 : 1;
  }
  return 0;
}
