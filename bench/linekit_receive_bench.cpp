// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC's own work for each received character, without the host around it: a
// 16550 at 115200 bit/s on a wire that reads a pipe as a host wire does (poll, one read into a
// buffer, the UART taking from it at the line's pace), the line kit's interrupt handler filling
// its ring, and a program taking the characters with line_get, idling when the ring is empty.
// On the virtual clock, so the figure is CPU time per character of the machine's own code: port
// accesses, safe points, interrupt delivery, the replays of a late machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>

#include "host/posix_loop.h"
#include "host/read_buffer.h"
#include "host/waitable_fd.h"
#include "linekit/line.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/uart.h"

namespace {

constexpr uint16_t com1_base = 0x3F8;
constexpr int com1_irq = 4;
constexpr size_t chunk = 4096;

// A host wire over a pipe: read only once poll has found it readable, as much as it has.
class pipe_wire : public pc::peer_wire {
 public:
  explicit pipe_wire(int fd) : fd_(fd) {}
  std::string name() const override { return "pipe"; }
  void transmit(uint8_t, int64_t) override {}
  bool receive(pc::rx_char& out, int64_t) override {
    if (in_.empty()) return false;
    out = {in_.take(), 0};
    return true;
  }
  void readable(int64_t) override {
    std::span<uint8_t> room = in_.room();
    ssize_t n = ::read(fd_, room.data(), room.size());
    if (n > 0) in_.filled(size_t(n));
  }
  pc::wire_outlook outlook() const override {
    return {.buffered = in_.waiting(), .watch = host::fd_waitable(fd_), .modem_fixed = true};
  }

 private:
  int fd_;
  host::read_buffer in_;
};

void received_characters(benchmark::State& state) {
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  pc::machine_config config;
  config.clock = pc::clock_kind::virtual_clock;
  config.host = &host::posix_loop();  // the pipe is looked at through it
  pc::power_on(config);
  pc::attach_uart(com1_base, com1_irq, pc::uart_kind::u16550, std::make_unique<pipe_wire>(fds[0]));
  linekit::line_record line;
  linekit::line_buffers(line, 8192, 1024, 0);
  if (linekit::line_open(line, com1_base, 1 << com1_irq, uint8_t(8 + com1_irq), "115200N81") != linekit::line_ok) {
    state.SkipWithError("the line did not open");
    return;
  }
  char text[chunk];
  for (size_t i = 0; i < chunk; ++i) text[i] = char(i % 64 == 63 ? '\n' : 'a' + i % 26);
  int64_t received = 0;
  for (auto _ : state) {
    if (write(fds[1], text, chunk) != ssize_t(chunk)) {
      state.SkipWithError("the pipe is full");
      break;
    }
    for (size_t got = 0; got < chunk;) {
      if (linekit::line_get(line) != 0)
        ++got;
      else
        pc::idle();
    }
    received += int64_t(chunk);
  }
  state.SetItemsProcessed(received);
  // Seconds per character, scaled to nanoseconds.
  state.counters["ns_per_char"] =
      benchmark::Counter(double(received) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  linekit::line_close(line);
  pc::power_off();
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(received_characters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
