// SPDX-License-Identifier: GPL-2.0-or-later
// 1 MiB received from a pty at 115200 bit/s through the whole path: the pty, the wire, the
// UART, the kit's handler and ring, term's main loop, the console and the screen. The log of
// what was shown must equal what was sent: zero lost characters. A pty does not pace what goes
// through it, so by default the far end writes as fast as the kernel takes it; the port brings
// it at the line's pace all the same (about 91 s for the mebibyte), the rest waiting in the
// pty. With the argument "paced" the far end keeps to the line's 11520 characters a second.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/posix_loop.h"
#include "host/tty_wire.h"
#include "linekit/line.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/uart.h"
#include "term/state.h"

namespace {

constexpr size_t total_bytes = 1 << 20;
constexpr int give_up_s = 300;
constexpr double line_bytes_per_s = 115200.0 / 10;  // 8N1: ten bits a character

// Numbered printable lines: a lost, doubled or reordered character changes the text.
std::string traffic() {
  std::string s;
  char line[64];
  for (unsigned n = 0; s.size() < total_bytes; ++n) {
    int len = std::snprintf(line, sizeof line, "%08u the station reports channel %03u level %02u\r\n", n, n % 641, n % 40);
    s.append(line, size_t(len));
  }
  s.resize(total_bytes);
  return s;
}

void write_all(int fd, const std::string& data, bool paced) {
  constexpr size_t chunk = 256;
  auto start = std::chrono::steady_clock::now();
  size_t done = 0;
  while (done < data.size()) {
    if (paced) {
      auto due = start + std::chrono::microseconds(int64_t(double(done) / line_bytes_per_s * 1e6));
      std::this_thread::sleep_until(due);
    }
    ssize_t n = write(fd, data.data() + done, std::min(data.size() - done, chunk));
    if (n <= 0) _exit(1);
    done += size_t(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool paced = argc > 1 && std::string(argv[1]) == "paced";
  int master = -1, slave = -1;
  char path[128];
  if (openpty(&master, &slave, path, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  pc::machine_config config;
  config.clock = pc::clock_kind::real;
  config.host = &host::posix_loop();
  pc::power_on(config);
  std::string error;
  auto wire = host::tty_wire::open(path, error);
  if (!wire) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  pc::attach_uart(0x3F8, 4, pc::uart_kind::u16550, std::move(wire));
  close(slave);

  const char* args[] = {"term", "COM1"};
  if (term::start_term(2, args) != 0) {
    std::fprintf(stderr, "the line did not open\n");
    return 1;
  }
  // term's command line takes at most eight characters ("57600N81"): 115200 is set here, as
  // its line command would, by the divisor.
  const uint8_t lcr = pc::inp(0x3F8 + pc::uart_lcr);
  pc::outp(0x3F8 + pc::uart_lcr, uint8_t(lcr | pc::uart_lcr_dlab));
  pc::outp(0x3F8 + pc::uart_dll, 1);
  pc::outp(0x3F8 + pc::uart_dlm, 0);
  pc::outp(0x3F8 + pc::uart_lcr, lcr);
  std::FILE* log = std::tmpfile();
  term::log_file = log;

  const std::string data = traffic();
  auto start = std::chrono::steady_clock::now();
  pid_t writer = fork();
  if (writer == 0) {
    write_all(master, data, paced);
    _exit(0);
  }
  auto deadline = start + std::chrono::seconds(give_up_s);
  long shown = 0;
  while (shown < long(data.size()) && std::chrono::steady_clock::now() < deadline) {
    term::main_loop_pass();
    shown = std::ftell(log);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(writer, SIGTERM);
  waitpid(writer, nullptr, 0);

  std::fflush(log);
  std::string logged(size_t(shown), '\0');
  std::rewind(log);
  size_t got = std::fread(logged.data(), 1, logged.size(), log);
  logged.resize(got);
  size_t same = 0;
  while (same < logged.size() && same < data.size() && logged[same] == data[same]) ++same;
  long lost = long(data.size()) - long(got);

  std::printf("received %zu of %zu bytes in %.2f s: %.0f bytes/s, %.1f times the line's 115200 bit/s\n", got,
              data.size(), seconds, double(got) / seconds, double(got) / seconds / line_bytes_per_s);
  std::printf("lost characters: %ld; first difference at byte %zu%s\n", lost, same,
              same == data.size() ? " (none: identical)" : "");
  term::log_file = nullptr;
  std::fclose(log);
  return (lost == 0 && same == data.size()) ? 0 : 1;
}
