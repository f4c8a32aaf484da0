// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services (INT 21h) that the programs use, and the run-time library beneath them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc {

// Function 25h: set an interrupt vector. Function 35h: read one.
void dos_set_vector(uint8_t number, isr handler);
isr dos_get_vector(uint8_t number);

struct dos_time {
  int hour, minute, second, hundredths;
};
struct dos_date {
  int year, month, day;
};
// Functions 2Ch and 2Ah: the time of day kept by the timer tick, and the date.
dos_time dos_get_time();
dos_date dos_get_date();

// Standard output (function 40h on handle 1): where it goes is set by the host, which shows it
// on the screen or takes it to its own standard output (pc/host_files.h).
void dos_write_stdout(std::string_view text);
void dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
enum class stdout_mode { capture, host, screen };
void set_stdout_mode(stdout_mode mode);
// What was written while in capture mode (the default of a new machine).
const std::string& captured_stdout();
void clear_captured_stdout();

// Function 4Ch: end the program.
[[noreturn]] void dos_exit(int code);

// The far heap. Tests can make allocations fail to exercise "no memory" paths.
void* far_alloc(size_t bytes);
void far_free(void* block);
// After `successes` more successful allocations, every further one fails; -1 never fails.
void fail_allocations_after(int successes);

// The run-time library's clocks. clock_ms: a signed 32-bit count of milliseconds since the
// program started, made from the DOS time of day (steps of 50 or 60 ms). calendar_seconds:
// calendar time in whole seconds. A program spinning on one of them (a read that repeats the
// last value for the second time in a row) is at an idle point: the machine waits for the
// clock to move, the next tick at the latest, and returns its value then.
int32_t rtl_clock_ms();
int32_t rtl_time();

namespace detail {
// At power-on (pc/power.cpp), once the BIOS has the time of day: the run-time clocks start.
void start_dos_clocks();
}  // namespace detail

}  // namespace pc
