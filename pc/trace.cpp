#include "pc/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc/internal.h"

namespace pc {

using detail::m;

bool trace_open(const std::string& path) {
  trace_close();
  // The trace holds the line's traffic, the station password included: only the owner reads it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  m().trace = ::fdopen(fd, "w");
  if (!m().trace) {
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

void trace_port(bool in, uint16_t port, uint8_t value) {
  auto& s = m();
  std::fprintf(s.trace, "%lld %s %x %x\n", static_cast<long long>(s.now_us / 1000), in ? "in" : "out",
               unsigned(port), unsigned(value));
}

void trace_event(const char* what, unsigned value) {
  auto& s = m();
  std::fprintf(s.trace, "%lld %s %x\n", static_cast<long long>(s.now_us / 1000), what, value);
}

void trace_note(const std::string& text) {
  auto& s = m();
  std::fprintf(s.trace, "%lld note %s\n", static_cast<long long>(s.now_us / 1000), text.c_str());
}

}  // namespace pc
