// SPDX-License-Identifier: GPL-2.0-or-later
// How long a byte written to a pty takes to reach the UART's interrupt handler while the
// program busy-waits on the DOS clock (so the machine sits in poll()). A child process writes
// single bytes at irregular intervals and notes the host time of each write; the handler on
// IRQ 4 notes when it takes each byte. Both use CLOCK_MONOTONIC, the same clock in both
// processes. Target: every byte within 1 ms.
//
// The second benchmark is the host's own floor: the same writer, read by a bare poll() loop.
// Whatever it shows (scheduling on a loaded machine) the machine cannot do better than.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "host/posix_loop.h"
#include "host/tty_wire.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/power.h"
#include "pc/uart.h"

namespace {

constexpr int byte_count = 200;
constexpr uint16_t base = 0x3F8;
constexpr int irq = 4;
constexpr uint8_t irq4_vector = 0x0C;
constexpr uint8_t lcr_dlab = 0x80, lcr_8n1 = 0x03;
constexpr uint8_t fcr_enable_clear = 0x07;  // FIFO on, both cleared, trigger at 1 byte
constexpr uint8_t ier_received = 0x01;
constexpr uint8_t mcr_dtr_rts_out2 = 0x0B;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t pic_irq4_bit = 0x10;
constexpr int32_t give_up_ms = 20000;
constexpr int bare_poll_ms = 55;  // as long as the machine's longest wait, a timer tick

int64_t host_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<int64_t> taken_ns;

void on_irq4() {
  while (pc::inp(base + pc::uart_lsr) & lsr_data_ready) {
    pc::inp(base + pc::uart_rbr);
    taken_ns.push_back(host_ns());
  }
  pc::outp(pc::pic_command, pc::pic_eoi);
}

void program_uart() {
  pc::outp(base + pc::uart_lcr, lcr_dlab);
  pc::outp(base + pc::uart_dll, 1);  // 115200 baud
  pc::outp(base + pc::uart_dlm, 0);
  pc::outp(base + pc::uart_lcr, lcr_8n1);
  pc::outp(base + pc::uart_fcr, fcr_enable_clear);
  pc::dos_set_vector(irq4_vector, on_irq4);
  pc::outp(base + pc::uart_ier, ier_received);
  pc::outp(base + pc::uart_mcr, mcr_dtr_rts_out2);
  pc::outp(pc::pic_mask, uint8_t(pc::inp(pc::pic_mask) & ~pic_irq4_bit));
}

// The writer: waits for the go byte, then writes one byte every 5 to 25 ms and reports when.
[[noreturn]] void writer(int master, int go_fd, int result_fd) {
  char go;
  if (read(go_fd, &go, 1) != 1) _exit(1);
  std::vector<int64_t> written;
  srand(unsigned(getpid()));
  for (int i = 0; i < byte_count; ++i) {
    poll(nullptr, 0, 5 + rand() % 21);
    uint8_t b = uint8_t('a' + i % 26);
    written.push_back(host_ns());
    if (write(master, &b, 1) != 1) _exit(1);
  }
  size_t bytes = written.size() * sizeof(int64_t);
  if (write(result_fd, written.data(), bytes) != ssize_t(bytes)) _exit(1);
  // Keep the pty open until the reader is done with it.
  (void)!read(go_fd, &go, 1);
  _exit(0);
}

// Runs the writer on a new pty while `reader` takes the bytes from the slave's path, noting
// each arrival in taken_ns; then reports the latencies.
void measure(benchmark::State& state, const std::function<bool(const char* slave_path, int go_fd)>& reader) {
  int master = -1, slave = -1;
  char name[128];
  int go[2], result[2];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0 || pipe(go) != 0 || pipe(result) != 0) {
    state.SkipWithError("no pty or pipe");
    return;
  }
  close(slave);
  pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    close(result[0]);
    writer(master, go[0], result[1]);
  }
  close(go[0]);
  close(result[1]);
  taken_ns.clear();
  taken_ns.reserve(byte_count);
  bool ran = reader(name, go[1]);
  std::vector<int64_t> written(byte_count);
  size_t want = written.size() * sizeof(int64_t), got = 0;
  while (ran && got < want) {
    ssize_t n = read(result[0], reinterpret_cast<char*>(written.data()) + got, want - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(go[1]);
  close(result[0]);
  waitpid(child, nullptr, 0);
  close(master);
  if (!ran || taken_ns.size() != size_t(byte_count) || got != want) {
    state.SkipWithError("bytes went missing");
    return;
  }
  std::vector<double> latency_us;
  int over_1ms = 0;
  for (int i = 0; i < byte_count; ++i) {
    latency_us.push_back(double(taken_ns[i] - written[i]) / 1000.0);
    if (latency_us.back() >= 1000.0) ++over_1ms;
  }
  std::sort(latency_us.begin(), latency_us.end());
  state.counters["median_us"] = latency_us[byte_count / 2];
  state.counters["p99_us"] = latency_us[byte_count * 99 / 100];
  state.counters["max_us"] = latency_us.back();
  state.counters["over_1ms"] = over_1ms;
  state.SetLabel(over_1ms == 0 ? "every byte within 1 ms" : "some bytes took 1 ms or more");
}

void pty_byte_to_handler(benchmark::State& state) {
  for (auto _ : state) {
    measure(state, [](const char* path, int go_fd) {
      pc::machine_config config;
      config.clock = pc::clock_kind::real;
      config.host = &host::posix_loop();
      pc::power_on(config);
      std::string error;
      auto wire = host::tty_wire::open(path, error);
      if (!wire) return false;
      pc::attach_uart(base, irq, pc::uart_kind::u16550, std::move(wire));
      program_uart();
      if (write(go_fd, "g", 1) != 1) return false;
      int32_t start = pc::rtl_clock_ms();
      while (taken_ns.size() < size_t(byte_count) && pc::rtl_clock_ms() - start < give_up_ms) {
      }
      pc::power_off();
      return true;
    });
  }
}

void pty_byte_to_bare_poll(benchmark::State& state) {
  for (auto _ : state) {
    measure(state, [](const char* path, int go_fd) {
      int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return false;
      termios t;
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
      if (write(go_fd, "g", 1) != 1) return false;
      int64_t deadline = host_ns() + int64_t(give_up_ms) * 1000000;
      while (taken_ns.size() < size_t(byte_count) && host_ns() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, bare_poll_ms) <= 0) continue;
        char c;
        if (read(fd, &c, 1) == 1) taken_ns.push_back(host_ns());
      }
      close(fd);
      return true;
    });
  }
}

BENCHMARK(pty_byte_to_handler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pty_byte_to_bare_poll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
