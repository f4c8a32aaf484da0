// Serving the station on a new pty or on a serial device, in real time, until a signal.
//
// One loop: read what arrived, hand it to the engine with the monotonic time, write what the
// engine has sent by now, then sleep in ppoll until the next byte or the engine's next event.
// SIGTERM, SIGINT and SIGHUP only set a flag (they are blocked outside ppoll, so none is lost);
// the loop then ends and the one clean-up puts the device's settings back.
#pragma once

#include <cstdint>
#include <string>

#include "stationsim/config.h"

namespace stationsim {

struct serve_options {
  bool pty = false;
  std::string device;  // when not pty
  std::string log_path;
  station_config station;
};

// Whether a serial device can be set to this speed.
bool tty_speed_supported(uint32_t baud);

// Serves until stopped; returns the exit code (0 when stopped by a signal, 1 when the device or
// the log cannot be used, with a message on standard error).
int serve(const serve_options& options);

}  // namespace stationsim
