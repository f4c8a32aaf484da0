// SPDX-License-Identifier: GPL-2.0-or-later
// A program that busy-waits on the DOS millisecond clock, as the DOS originals did, on the real
// clock: the machine waits in poll() between clock steps, so the loop should cost well under
// 1% of one core. A UART on a pty is attached, as for a program with its port open.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "host/posix_loop.h"
#include "host/tty_wire.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/uart.h"

namespace {

constexpr int32_t wait_ms = 5000;
constexpr uint16_t com1_base = 0x3F8;
constexpr int com1_irq = 4;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void busy_wait_on_dos_clock(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  for (auto _ : state) {
    pc::machine_config config;
    config.clock = pc::clock_kind::real;
    config.host = &host::posix_loop();
    pc::power_on(config);
    std::string error;
    auto wire = host::tty_wire::open(name, error);
    if (!wire) {
      state.SkipWithError(error.c_str());
      break;
    }
    pc::attach_uart(com1_base, com1_irq, pc::uart_kind::u16550, std::move(wire));

    double cpu_start = cpu_seconds();
    auto wall_start = std::chrono::steady_clock::now();
    int32_t start = pc::rtl_clock_ms();
    int64_t reads = 0;
    while (pc::rtl_clock_ms() - start < wait_ms) ++reads;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    double cpu = cpu_seconds() - cpu_start;
    pc::power_off();

    double percent = 100.0 * cpu / wall;
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["clock_reads"] = double(reads);
    state.SetLabel(percent < 1.0 ? "under 1% of a core" : "OVER 1% of a core");
  }
  close(master);
  close(slave);
}

BENCHMARK(busy_wait_on_dos_clock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
