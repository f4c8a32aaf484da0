// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's state and its run-time library's, kept in the machine: standard output, the date's
// days, the far heap's fault injection and the clocks' last readings.
#pragma once

#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace pc::detail {

struct dos_state {
  stdout_mode out_mode = stdout_mode::capture;
  int out_fd = 1;
  std::string captured;
  int alloc_successes_left = -1;
  int day_offset = 0;           // days since power-on, kept by the midnight flag
  int32_t rtl_start_ms = 0;
  // The run-time clocks' last reading: which clock (0 none yet), its value, and how many
  // readings of it in a row, with no reading of the other clock between, have repeated it.
  int last_clock = 0;
  int32_t last_reading = 0;
  int repeated_readings = 0;
};

}  // namespace pc::detail
