// SPDX-License-Identifier: GPL-2.0-or-later
// The optional port trace (PC_TRACE=FILE): one line per port access, interrupt and vector change,
// each with the machine time in microseconds it happened at (written in milliseconds).
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The host's private record by that name (pc/host_files.h): only a regular file, never through
// a symbolic link; created, or truncated, with mode 0600.
bool trace_open(const std::string& path);
// Why the last trace_open failed.
const std::string& trace_error();
void trace_close();
bool tracing();
void trace_port(int64_t now_us, bool in, uint16_t port, uint8_t value);
void trace_event(int64_t now_us, const char* what, unsigned value);
// A line of text from the host side (what a network serial server answered, say).
void trace_note(int64_t now_us, const std::string& text);

}  // namespace pc
