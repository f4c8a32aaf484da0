// SPDX-License-Identifier: GPL-2.0-or-later
// What the console's busy waits take on a PC, in timer ticks: the reference the timing tests hold
// the machine to. The PC's timer ticks 1193182 / 65536 times a second; the BIOS count starts at
// midnight, DOS shows it as the time of day in hundredths (a new day at 0x1800B0 ticks), and the
// run-time library makes its clocks of that: milliseconds (hundredths x 10) and whole seconds. A
// wait reads its clock in the tick it begins in and then at every tick, so it takes the ticks
// its clock needs to move on far enough, which depends on where in the clock's 50 and 60 ms
// steps it begins: a pause of 1000 ms is 18 ticks or, now and then, 19.
#pragma once

#include <cstdint>

namespace test {

// Machine time of timer tick k after power-on, in microseconds.
int64_t tick_time_us(int64_t k);
// The BIOS count a PC boots with at a local time of day in whole seconds.
uint32_t bios_count_at(int64_t second_of_day);

// Ticks each wait takes when it begins in the tick that made the BIOS count `count` (counted
// on from power-on: past the day's end it goes on, as the DOS date does).
int delay_ms_ticks(int64_t count, int ms);
int pause_ms_ticks(int64_t count, int ms);
int wait_seconds_ticks(int64_t count, int n);

// From a character the console sends to its second look for the echo: 360 ms, then 600 more.
int echo_looks_ticks(int64_t count);
// The waits of one ordinary command line of the console, from its CR to the first character of
// the next line: the echo's wait, the settling, the second before the reply, the reply's three
// silences, and the next line's flush.
int command_line_ticks(int64_t count_at_cr);

}  // namespace test
