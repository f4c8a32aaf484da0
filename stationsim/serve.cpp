// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/serve.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/signals.h"
#include "host/tty_termios.h"
#include "host/tty_wire.h"
#include "stationsim/command_log.h"
#include "stationsim/engine.h"
#include "stationsim/line_server.h"

namespace stationsim {

namespace {

// The station's own stop signals end it with status 0; any other ends it as that signal does.
constexpr int quiet_stops[] = {SIGTERM, SIGINT, SIGHUP};

// The host's raw set-up without its error marks: the station reads plain bytes, and a
// character with a line error reads as NUL, as a simple UART's receiver shows it.
termios station_termios(const termios& original, const pc::line_format& format) {
  termios t = host::tty_raw_termios(original);
  t.c_iflag &= ~tcflag_t(PARMRK);
  host::tty_apply_format(t, format);
  return t;
}

// The format a pty's client has set on its end: on a pty the kernel does not enforce the speed,
// so the station itself makes of a client at another speed what a real line would.
pc::line_format client_format(int slave_fd, const pc::line_format& station) {
  termios t{};
  if (slave_fd < 0 || tcgetattr(slave_fd, &t) != 0) return station;
  pc::line_format f = station;
  if (uint32_t baud = host::tty_device_speed(slave_fd)) f.baud = baud;
  constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  for (int bits = 5; bits <= 8; ++bits)
    if ((t.c_cflag & CSIZE) == sizes[bits - 5]) f.data_bits = uint8_t(bits);
  f.parity = 'N';
  if (t.c_cflag & PARENB) {
    bool odd = t.c_cflag & PARODD;
    f.parity = (t.c_cflag & CMSPAR) ? (odd ? 'M' : 'S') : (odd ? 'O' : 'E');
  }
  f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return f;
}

int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "stationsim: %s\n", message.c_str());
  return 1;
}

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The line the station serves and what must be put back when it stops.
struct line_end {
  int fd = -1;        // where the station reads and writes
  int keep_fd = -1;   // the pty's slave, kept open so a client's close does not hang it up
  bool restore = false;
  termios saved{};
  ~line_end() {
    if (restore) tcsetattr(fd, TCSANOW, &saved);
    if (keep_fd >= 0) close(keep_fd);
    if (fd >= 0) close(fd);
  }
};

bool set_line(int fd, const termios& original, const pc::line_format& format) {
  termios t = station_termios(original, format);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  return host::tty_standard_speed(format.baud) != B0 || host::tty_set_custom_speed(fd, format.baud);
}

bool open_pty(line_end& line, const pc::line_format& format, std::string& error) {
  line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.fd < 0 || grantpt(line.fd) != 0 || unlockpt(line.fd) != 0) {
    error = os_error("cannot make a pty");
    return false;
  }
  const char* name = ptsname(line.fd);
  if (!name) {
    error = os_error("cannot name the pty");
    return false;
  }
  line.keep_fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (line.keep_fd < 0 || tcgetattr(line.keep_fd, &t) != 0) {
    error = os_error(std::string("cannot open ") + name);
    return false;
  }
  // Raw, so that the pty's line discipline neither echoes nor translates for the client.
  set_line(line.keep_fd, t, format);
  fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
  std::printf("%s\n", name);
  std::fflush(stdout);
  return true;
}

bool open_device(line_end& line, const std::string& path, const pc::line_format& format, std::string& error) {
  std::string why;
  line.fd = host::tty_open_device(path, why, line.saved);
  if (line.fd < 0) {
    error = "cannot open " + path + ": " + why;
    return false;
  }
  line.restore = true;
  if (!set_line(line.fd, line.saved, format)) {
    error = os_error("cannot set up " + path);
    return false;
  }
  return true;
}

// Serves until a signal ends it or the line fails; the signal, or 0 with error set.
int serve_line(line_end& line, const serve_options& options, command_log& log, std::string& error) {
  engine station(options.station);
  if (log.is_open()) station.on_command([&log](const std::string& text, int64_t) { log.write(text); });
  line_server server(line.fd, station, options.station.format, options.pty);
  const int64_t start = monotonic_us();
  for (;;) {
    if (int sig = host::signals_caught()) return sig;
    if (int sig = host::signals_stop_noted()) host::signals_stop(sig, -1);
    host::signals_take_continue();
    int64_t now = monotonic_us() - start;
    if (options.pty) server.set_client_format(client_format(line.keep_fd, options.station.format));
    if (!server.step(now, error)) return 0;
    pollfd p[2] = {{line.fd, short((server.wants_input() ? POLLIN : 0) | (server.wants_output() ? POLLOUT : 0)), 0},
                   {host::signals_fd(), POLLIN, 0}};
    int64_t next = server.next_step_us();
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != no_event) {
      int64_t left = std::max<int64_t>(0, next - (monotonic_us() - start));
      wait.tv_sec = time_t(left / 1000000);
      wait.tv_nsec = long(left % 1000000) * 1000;
      timeout = &wait;
    }
    ppoll(p, 2, timeout, nullptr);
  }
}

}  // namespace

int serve(const serve_options& options) {
  if (!host::signals_install()) return fail(os_error("cannot set up the signal handlers"));
  command_log log;
  std::string error;
  if (!options.log_path.empty() && !log.open(options.log_path, error)) return fail(error);

  int sig = 0;
  {
    line_end line;
    bool opened = options.pty ? open_pty(line, options.station.format, error)
                              : open_device(line, options.device, options.station.format, error);
    if (!opened) return fail(error);
    sig = serve_line(line, options, log, error);
  }
  if (sig == 0) return fail(error);
  if (std::find(std::begin(quiet_stops), std::end(quiet_stops), sig) == std::end(quiet_stops)) host::signals_die(sig);
  return 0;
}

}  // namespace stationsim
