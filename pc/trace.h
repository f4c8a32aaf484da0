// SPDX-License-Identifier: GPL-2.0-or-later
// The optional port trace (PC_TRACE=FILE): one line per port access, interrupt and vector change.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// Only a regular file, never through a symbolic link; created, or truncated, with mode 0600.
bool trace_open(const std::string& path);
// Why the last trace_open failed.
const std::string& trace_error();
void trace_close();
bool tracing();
void trace_port(bool in, uint16_t port, uint8_t value);
void trace_event(const char* what, unsigned value);
// A line of text from the host side (what a network serial server answered, say).
void trace_note(const std::string& text);

}  // namespace pc
