// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/pc_waits.h"

namespace test {

namespace {

constexpr int64_t timer_hz_times_65536 = 1193182;  // ticks per 65536 s
constexpr int64_t ticks_per_day = 0x1800B0;

// The run-time library's clocks at a BIOS count (days counted on, as DOS moves its date).
int64_t clock_ms(int64_t count) {
  int64_t day = count / ticks_per_day, of_day = count % ticks_per_day;
  return day * 86400000 + of_day * 65536 * 100 / timer_hz_times_65536 * 10;
}

int64_t clock_s(int64_t count) {
  int64_t day = count / ticks_per_day, of_day = count % ticks_per_day;
  return day * 86400 + of_day * 65536 / timer_hz_times_65536;
}

// Ticks until the millisecond clock has moved on by at least ms.
int ticks_until_ms(int64_t count, int64_t ms) {
  int ticks = 0;
  while (clock_ms(count + ticks) - clock_ms(count) < ms) ++ticks;
  return ticks;
}

}  // namespace

int64_t tick_time_us(int64_t k) {
  return (k * 65536 * 1000000 + timer_hz_times_65536 - 1) / timer_hz_times_65536;
}

uint32_t bios_count_at(int64_t second_of_day) {
  return uint32_t(second_of_day * timer_hz_times_65536 / 65536);
}

int delay_ms_ticks(int64_t count, int ms) { return ms <= 0 ? 0 : ticks_until_ms(count, ms); }

int pause_ms_ticks(int64_t count, int ms) {
  if (ms <= 0) return 0;
  int ticks = ms / 55;
  return ticks_until_ms(count, 55 * (ticks == 0 ? 1 : ticks));
}

int wait_seconds_ticks(int64_t count, int n) {
  int ticks = 0;
  while (clock_s(count + ticks) - clock_s(count) < n) ticks += pause_ms_ticks(count + ticks, 1000);
  return ticks;
}

int echo_looks_ticks(int64_t count) {
  int first = delay_ms_ticks(count, 360);
  return first + delay_ms_ticks(count + first, 600);
}

int command_line_ticks(int64_t count_at_cr) {
  int64_t c = count_at_cr;
  c += delay_ms_ticks(c, 360);      // the CR's echo
  c += delay_ms_ticks(c, 120);      // settling
  c += wait_seconds_ticks(c, 1);    // before the reply is read
  c += delay_ms_ticks(c, 600);      // the reply's first silence
  c += wait_seconds_ticks(c, 1);    // and its two further ones
  c += wait_seconds_ticks(c, 1);
  c += delay_ms_ticks(c, 120);      // the next line's flush
  return int(c - count_at_cr);
}

}  // namespace test
