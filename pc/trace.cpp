// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/regular_file.h"

namespace pc {

namespace {
std::FILE* trace_file = nullptr;  // closed at power-off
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
  trace_file = ::fdopen(fd, "w");
  if (!trace_file) {
    last_error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Line-buffered, so the trace can be read while the program runs.
  std::setvbuf(trace_file, nullptr, _IOLBF, 0);
  return true;
}

void trace_close() {
  if (trace_file) std::fclose(trace_file);
  trace_file = nullptr;
}

bool tracing() { return trace_file != nullptr; }

const std::string& trace_error() { return last_error; }

void trace_port(int64_t now_us, bool in, uint16_t port, uint8_t value) {
  std::fprintf(trace_file, "%lld %s %x %x\n", static_cast<long long>(now_us / 1000), in ? "in" : "out",
               unsigned(port), unsigned(value));
}

void trace_event(int64_t now_us, const char* what, unsigned value) {
  std::fprintf(trace_file, "%lld %s %x\n", static_cast<long long>(now_us / 1000), what, value);
}

void trace_note(int64_t now_us, const std::string& text) {
  std::fprintf(trace_file, "%lld note %s\n", static_cast<long long>(now_us / 1000), text.c_str());
}

}  // namespace pc
