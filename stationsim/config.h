// SPDX-License-Identifier: GPL-2.0-or-later
// How a simulated station is set up: its line, its timing, its password and its faults.
#pragma once

#include <cstdint>
#include <string>

#include "pc/wire.h"

namespace stationsim {

// The password the station starts with unless told otherwise (documented in --help).
inline constexpr const char* default_password = "123456";

struct faults {
  bool no_echo = false;
  int wrong_echo_every = 0;    // every Nth received byte is echoed wrong; 0: never
  int silence_after = 0;       // after N command lines the station goes silent; 0: never
  int64_t burst_pause_ms = 0;  // replies leave in bursts with this pause between; 0: no bursts
  int burst_size = 16;         // bytes per burst
  uint32_t garbage_ppm = 0;    // each byte sent is replaced by a random one with this chance, per million
  uint64_t seed = 1;           // of the garbage
};

struct station_config {
  pc::line_format format{4800, 8, 'N', 1};
  std::string password = default_password;  // six code page 866 bytes
  int64_t echo_delay_ms = 5;
  int64_t restart_ms = 1000;
  int64_t guard_ms = 1000;  // the silence around "+++"
  faults fault;
};

}  // namespace stationsim
