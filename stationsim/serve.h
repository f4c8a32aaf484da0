// SPDX-License-Identifier: GPL-2.0-or-later
// Serving the station on a new pty or on a serial device, in real time, until a signal.
//
// One loop: a line_server steps at the monotonic time (reading at the line's pace), then the
// loop sleeps in ppoll until the next byte, the next read the pace allows, the engine's next
// event or a signal. The device is opened, taken and set up with the host's tty code. Every
// terminating signal is only noted (host/signals.h); the loop then ends and the one clean-up
// puts the device's settings back; a crash puts them back from its handler. SIGTERM, SIGINT
// and SIGHUP end the program with status 0, any other as that signal does.
#pragma once

#include "stationsim/command_line.h"

namespace stationsim {

// Serves until stopped; returns the exit code (0 when stopped by SIGTERM, SIGINT or SIGHUP; 1 when the device or
// the log cannot be used, with a message on standard error).
int serve(const serve_options& options);

}  // namespace stationsim
