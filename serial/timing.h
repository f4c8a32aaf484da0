// SPDX-License-Identifier: GPL-2.0-or-later
// Busy waits on the run-time library's clocks.
//
// None of these waits gives the processor away in the DOS sense: each polls a clock until its
// time is up, with interrupts enabled, so the serial handler keeps receiving and sending. On
// this machine a clock read that would repeat its last value is an idle point, so the loops
// cost no host CPU.
#pragma once

#include <cstdint>

// A stop test for tick_wait: non-zero ends the wait early.
using stop_test = int16_t (*)();

// Milliseconds per timer tick.
constexpr int16_t tick_ms = 55;

// Wait until the millisecond clock has moved on by n (rounded up to the clock's 50/60 ms steps);
// n <= 0 returns after a single reading.
void delay_ms(int16_t n);
// Wait until the seconds clock has moved on by n, looking after each pause_ms(1000): ends
// between n - 1 and n + 1 seconds after the call; n <= 0 returns after one reading.
void wait_seconds(int32_t n);
// Wait ms / 55 timer ticks (at least one), calling stop before every look at the clock.
// Returns 1 at once for a negative ms, otherwise 0.
int16_t tick_wait(int16_t ms, stop_test stop);
// The stop test that never stops.
int16_t no_stop();
// The driver's own pause: tick_wait(ms, no_stop).
int16_t pause_ms(int16_t ms);
