// SPDX-License-Identifier: GPL-2.0-or-later
// The modem lines of a USB adapter cost a control transfer each: here a wire whose every
// modem-line query takes 1 ms, on the real clock, under a program that receives at 9600 bit/s
// by polling LSR and RBR, once without and once with an MSR read in the same loop (as a driver
// watching the carrier does). The figures: queries a second (at most about 100 on the 10 ms
// schedule), characters a second against the line's 960, and the longest gap between two
// characters the program saw (a query on every port access would stretch it past 1 ms each).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "host/posix_loop.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/uart.h"

namespace {

constexpr uint16_t com1_base = 0x3F8;
constexpr int com1_irq = 4;
constexpr int64_t char_us = 1042;  // 10 bits at 9600 bit/s
constexpr int run_ms = 3000;

// A peer that sends a character every character time and answers each modem query in 1 ms.
class slow_lines_wire final : public pc::peer_wire {
 public:
  explicit slow_lines_wire(int* queries) : queries_(queries) {}
  std::string name() const override { return "slow modem lines"; }
  pc::modem_lines modem() override {
    ++*queries_;
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
    return {true, true, true, false};
  }
  void transmit(uint8_t, int64_t) override {}
  bool receive(pc::rx_char& out, int64_t now_us) override {
    if (now_us < next_us_) return false;
    out = {uint8_t('A' + sent_++ % 26), 0};
    next_us_ = std::max(next_us_ + char_us, now_us);
    return true;
  }
  pc::wire_outlook outlook() const override { return {.next_char_us = next_us_}; }

 private:
  int* queries_;
  int64_t next_us_ = 0;
  int64_t sent_ = 0;
};

void receive_with_slow_modem_lines(benchmark::State& state) {
  const bool read_msr = state.range(0) != 0;
  for (auto _ : state) {
    pc::machine_config config;
    config.clock = pc::clock_kind::real;
    config.host = &host::posix_loop();
    pc::power_on(config);
    int queries = 0;
    pc::attach_uart(com1_base, com1_irq, pc::uart_kind::u16550, std::make_unique<slow_lines_wire>(&queries));
    pc::outp(com1_base + pc::uart_lcr, pc::uart_lcr_dlab);
    pc::outp(com1_base + pc::uart_dll, 12);
    pc::outp(com1_base + pc::uart_dlm, 0);
    pc::outp(com1_base + pc::uart_lcr, 0x03);
    const int before = queries;
    auto start = std::chrono::steady_clock::now(), last = start;
    double longest_gap_ms = 0;
    int64_t got = 0;
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (now - start >= std::chrono::milliseconds(run_ms)) break;
      if (read_msr) (void)pc::inp(com1_base + pc::uart_msr);
      if (pc::inp(com1_base + pc::uart_lsr) & pc::uart_lsr_dr) {
        (void)pc::inp(com1_base + pc::uart_rbr);
        if (got++ > 0) longest_gap_ms = std::max(longest_gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
      } else {
        pc::idle();
      }
    }
    pc::power_off();
    const double seconds = run_ms / 1000.0;
    state.counters["modem_queries_per_s"] = (queries - before) / seconds;
    state.counters["chars_per_s"] = double(got) / seconds;
    state.counters["line_chars_per_s"] = 1e6 / double(char_us);
    state.counters["longest_gap_ms"] = longest_gap_ms;
  }
}
BENCHMARK(receive_with_slow_modem_lines)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
