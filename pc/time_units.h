// SPDX-License-Identifier: GPL-2.0-or-later
// Time in the machine. The machine counts whole microseconds since power-on: its clock, every
// agenda, the wires and the port traces. Whole microseconds are too coarse within a character
// (one at 115200 bit/s is 86.8 us, the FIFO's time-out of four 347.2 us; a line paced in whole
// microseconds would drift by a fifth of a microsecond a character), so the UART and its host
// line count nanoseconds inside and meet the machine's time only through the conversions here.
#pragma once

#include <cstdint>

namespace pc {

// A time that never comes; each conversion keeps it.
constexpr int64_t no_event = INT64_MAX;

constexpr int64_t ns_per_us = 1000;
constexpr int64_t ns_per_s = 1000 * 1000 * ns_per_us;

// A machine time in nanoseconds.
constexpr int64_t ns_of_us(int64_t us) { return us == no_event ? no_event : us * ns_per_us; }
// The whole microsecond a time falls in: cut short, for a time already reached (what a wire is
// told a character came at).
constexpr int64_t us_of_ns(int64_t ns) { return ns == no_event ? no_event : ns / ns_per_us; }
// The first whole microsecond not before a time: rounded up, for a time not to be reached early
// (what an agenda is asked to come back at).
constexpr int64_t us_of_ns_up(int64_t ns) { return ns == no_event ? no_event : (ns + ns_per_us - 1) / ns_per_us; }

}  // namespace pc
