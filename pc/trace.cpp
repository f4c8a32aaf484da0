// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/internal.h"
#include "pc/regular_file.h"

namespace pc {

using detail::m;

namespace {
std::string last_error;
}

bool trace_open(const std::string& path) {
  trace_close();
  // The trace holds the line's traffic, the station password included: only the owner reads
  // it. Nothing is truncated or changed before the name is known to be a regular file.
  int fd = open_regular_file(path, O_WRONLY | O_CREAT, 0600, last_error);
  if (fd < 0) return false;
  if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) {
    last_error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  m().trace = ::fdopen(fd, "w");
  if (!m().trace) {
    last_error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Line-buffered, so the trace can be read while the program runs.
  std::setvbuf(m().trace, nullptr, _IOLBF, 0);
  return true;
}

void trace_close() {
  auto& s = m();
  if (s.trace) std::fclose(s.trace);
  s.trace = nullptr;
}

bool tracing() { return m().trace != nullptr; }

const std::string& trace_error() { return last_error; }

void trace_port(bool in, uint16_t port, uint8_t value) {
  auto& s = m();
  std::fprintf(s.trace, "%lld %s %x %x\n", static_cast<long long>(s.sched.now_us / 1000), in ? "in" : "out",
               unsigned(port), unsigned(value));
}

void trace_event(const char* what, unsigned value) {
  auto& s = m();
  std::fprintf(s.trace, "%lld %s %x\n", static_cast<long long>(s.sched.now_us / 1000), what, value);
}

void trace_note(const std::string& text) {
  auto& s = m();
  std::fprintf(s.trace, "%lld note %s\n", static_cast<long long>(s.sched.now_us / 1000), text.c_str());
}

}  // namespace pc
