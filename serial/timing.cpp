// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/timing.h"

#include "pc/dos.h"

namespace {

// Elapsed time on a clock, taken as a wrapping difference so that a wait also ends correctly
// when the 32-bit count rolls over.
int32_t since(int32_t start, int32_t now) { return int32_t(uint32_t(now) - uint32_t(start)); }

}  // namespace

void delay_ms(int16_t n) {
  int32_t start = pc::rtl_clock_ms();
  int32_t now = start;
  while (since(start, now) < n) now = pc::rtl_clock_ms();
}

void wait_seconds(int32_t n) {
  int32_t start = pc::rtl_time();
  int32_t now = start;
  while (since(start, now) < n) {
    pause_ms(1000);
    now = pc::rtl_time();
  }
}

int16_t tick_wait(int16_t ms, stop_test stop) {
  if (ms < 0) return 1;
  if (ms == 0) return 0;
  int32_t ticks = ms / tick_ms;
  if (ticks == 0) ticks = 1;
  int32_t start = pc::rtl_clock_ms();
  for (;;) {
    if (stop()) return 0;
    if (since(start, pc::rtl_clock_ms()) >= ticks * tick_ms) return 0;
  }
}

int16_t no_stop() { return 0; }

int16_t pause_ms(int16_t ms) { return tick_wait(ms, no_stop); }
