#include "stationsim/serve.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "stationsim/command_log.h"
#include "stationsim/engine.h"
#include "stationsim/line_model.h"

namespace stationsim {

namespace {

volatile sig_atomic_t stop_signal = 0;

void note_signal(int sig) { stop_signal = sig; }

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

struct speed_entry {
  uint32_t baud;
  speed_t code;
};

constexpr speed_entry speeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

speed_t speed_code(uint32_t baud) {
  for (const auto& s : speeds)
    if (s.baud == baud) return s.code;
  return B0;
}

void make_raw(termios& t, const pc::line_format& f) {
  cfmakeraw(&t);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[f.data_bits - 5] | CLOCAL | CREAD;
  if (f.parity != 'N') t.c_cflag |= PARENB;
  if (f.parity == 'O' || f.parity == 'M') t.c_cflag |= PARODD;
  if (f.parity == 'M' || f.parity == 'S') t.c_cflag |= CMSPAR;
  if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t code = speed_code(f.baud);
  if (code != B0) {
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
}

// The format a pty's client has set on its end: on a pty the kernel does not enforce the speed,
// so the station itself makes of a client at another speed what a real line would.
pc::line_format client_format(int slave_fd, const pc::line_format& station) {
  termios t{};
  if (slave_fd < 0 || tcgetattr(slave_fd, &t) != 0) return station;
  pc::line_format f = station;
  speed_t code = cfgetospeed(&t);
  f.baud = 0;  // a speed without a code counts as matching
  for (const auto& e : speeds)
    if (e.code == code) f.baud = e.baud;
  if (f.baud == 0) f.baud = station.baud;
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
  make_raw(t, format);
  tcsetattr(line.keep_fd, TCSANOW, &t);
  fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
  std::printf("%s\n", name);
  std::fflush(stdout);
  return true;
}

bool open_device(line_end& line, const std::string& path, const pc::line_format& format, std::string& error) {
  line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line.fd < 0) {
    error = os_error("cannot open " + path);
    return false;
  }
  if (flock(line.fd, LOCK_EX | LOCK_NB) != 0) {
    error = path + " is in use by another program (it holds the device's lock)";
    return false;
  }
  if (tcgetattr(line.fd, &line.saved) != 0) {
    error = os_error(path + " is not a serial device");
    return false;
  }
  // Exclusive through the lock alone: a TIOCEXCL flag would outlive the station.
  line.restore = true;
  termios t = line.saved;
  make_raw(t, format);
  if (tcsetattr(line.fd, TCSANOW, &t) != 0) {
    error = os_error("cannot set up " + path);
    return false;
  }
  return true;
}

}  // namespace

bool tty_speed_supported(uint32_t baud) { return speed_code(baud) != B0; }

int serve(const serve_options& options) {
  command_log log;
  std::string error;
  if (!options.log_path.empty() && !log.open(options.log_path, error)) return fail(error);

  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  for (int s : stop_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  for (int s : stop_signals) sigdelset(&waiting, s);
  struct sigaction sa {};
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  for (int s : stop_signals) sigaction(s, &sa, nullptr);

  line_end line;
  bool opened = options.pty ? open_pty(line, options.station.format, error)
                            : open_device(line, options.device, options.station.format, error);
  if (!opened) return fail(error);

  engine station(options.station);
  if (log.is_open()) station.on_command([&log](const std::string& text, int64_t) { log.write(text); });

  const int64_t start = monotonic_us();
  std::string pending;  // sent by the station, not yet taken by the kernel
  while (!stop_signal) {
    int64_t now = monotonic_us() - start;
    uint8_t buf[256];
    ssize_t n = read(line.fd, buf, sizeof buf);
    const pc::line_format client = options.pty ? client_format(line.keep_fd, options.station.format)
                                               : options.station.format;
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i)
        if (auto seen = resample(buf[i], client, options.station.format)) station.receive(seen->value, now);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR && !(options.pty && errno == EIO)) {
      return fail(os_error("reading the line"));
    }
    uint8_t ch;
    while (station.take_output(ch, now))
      if (auto seen = resample(ch, options.station.format, client)) pending += char(seen->value);
    if (!pending.empty()) {
      ssize_t w = write(line.fd, pending.data(), pending.size());
      if (w > 0) {
        pending.erase(0, size_t(w));
      } else if (w < 0 && errno != EAGAIN && errno != EINTR && !(options.pty && errno == EIO)) {
        return fail(os_error("writing the line"));
      }
    }
    if (n > 0) continue;  // there may be more to read at once

    pollfd p{line.fd, short(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    int64_t next = station.next_event_us();
    timespec wait{};
    timespec* timeout = nullptr;
    if (next != no_event) {
      int64_t left = std::max<int64_t>(0, next - (monotonic_us() - start));
      wait.tv_sec = time_t(left / 1000000);
      wait.tv_nsec = long(left % 1000000) * 1000;
      timeout = &wait;
    }
    ppoll(&p, 1, timeout, &waiting);
  }
  return 0;
}

}  // namespace stationsim
