// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/trace.h"

#include <cstdarg>
#include <memory>

#include "pc/host_files.h"
#include "pc/text_format.h"

namespace pc {

namespace {
std::unique_ptr<host_output> trace_file;  // closed at power-off
std::string last_error;

// One line of the trace, written whole.
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace_line(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  trace_file->write(detail::vformat(format, ap));
  va_end(ap);
}

}  // namespace

bool trace_open(const std::string& path) {
  trace_close();
  // The trace holds the line's traffic, the station password included: only the owner reads it.
  trace_file = detail::installed_host_files().create_private_record(path, last_error);
  return trace_file != nullptr;
}

void trace_close() { trace_file.reset(); }

bool tracing() { return trace_file != nullptr; }

const std::string& trace_error() { return last_error; }

void trace_port(int64_t now_us, bool in, uint16_t port, uint8_t value) {
  trace_line("%lld %s %x %x\n", static_cast<long long>(now_us / 1000), in ? "in" : "out", unsigned(port),
             unsigned(value));
}

void trace_event(int64_t now_us, const char* what, unsigned value) {
  trace_line("%lld %s %x\n", static_cast<long long>(now_us / 1000), what, value);
}

void trace_note(int64_t now_us, const std::string& text) {
  trace_line("%lld note %s\n", static_cast<long long>(now_us / 1000), text.c_str());
}

}  // namespace pc
