// SPDX-License-Identifier: GPL-2.0-or-later
// DOS services: vectors, time and date, standard output, exit, the far heap, the RTL clocks.
#include "pc/dos.h"

#include <cstdarg>
#include <algorithm>
#include <cstdlib>

#include "pc/bios.h"
#include "pc/host_files.h"
#include "pc/internal.h"
#include "pc/text_format.h"
#include "pc/trace.h"

namespace pc {

using detail::m;

namespace {

// DOS's state and its run-time library's: standard output, the date's days, the far heap's
// fault injection.
struct dos_state : detail::machine_part {
  stdout_mode out_mode = stdout_mode::capture;
  std::string captured;
  int alloc_successes_left = -1;
  int day_offset = 0;           // days since power-on, kept by the midnight flag
  int32_t rtl_start_ms = 0;
};

dos_state& dos() { return detail::part<dos_state>(); }

}  // namespace

void dos_set_vector(uint8_t number, isr handler) {
  safe_point();
  m().vectors[number] = handler;
  if (tracing()) trace_event(now_us(), "setvec", number);
}

isr dos_get_vector(uint8_t number) {
  safe_point();
  return m().vectors[number];
}

namespace {

// DOS notices the BIOS midnight flag when it reads the time and moves the date on.
void take_midnight() {
  if (bda_byte(bda_midnight)) {
    set_bda_byte(bda_midnight, 0);
    ++dos().day_offset;
  }
}

dos_time time_from_ticks(uint32_t ticks) {
  int64_t cs = int64_t(ticks) * 65536 * 100 / tick_denominator;
  dos_time t;
  t.hour = int(cs / 360000);
  t.minute = int(cs / 6000 % 60);
  t.second = int(cs / 100 % 60);
  t.hundredths = int(cs % 100);
  return t;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
dos_date civil_from_days(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = int(doy - (153 * mp + 2) / 5 + 1);
  int mo = int(mp < 10 ? mp + 3 : mp - 9);
  return dos_date{int(y + (mo <= 2)), mo, d};
}

int64_t seconds_now(dos_time& t) {
  detail::note_clock_read();
  take_midnight();
  t = time_from_ticks(bda_dword(bda_tick_count));
  int64_t day = bios_calendar_start_s() / 86400 + dos().day_offset;
  return day * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

dos_time dos_get_time() {
  safe_point();
  detail::note_clock_read();
  take_midnight();
  return time_from_ticks(bda_dword(bda_tick_count));
}

dos_date dos_get_date() {
  safe_point();
  take_midnight();
  return civil_from_days(bios_calendar_start_s() / 86400 + dos().day_offset);
}

namespace {

enum rtl_clock_id { clock_ms_id = 1, calendar_seconds_id = 2 };

}  // namespace

int32_t rtl_clock_ms() {
  auto& s = dos();
  // A program spinning on a run-time clock waits for it to move (an idle point).
  return detail::program_reads_clock(clock_ms_id, [&] {
    safe_point();
    dos_time t;
    seconds_now(t);
    int64_t ms = (int64_t(s.day_offset) * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * 1000 +
                 t.hundredths * 10;
    return int32_t(ms - s.rtl_start_ms);
  });
}

int32_t rtl_time() {
  return detail::program_reads_clock(calendar_seconds_id, [] {
    safe_point();
    dos_time t;
    return int32_t(seconds_now(t));
  });
}

void dos_write_stdout(std::string_view text) {
  auto& s = dos();
  switch (s.out_mode) {
    case stdout_mode::capture: s.captured.append(text); break;
    case stdout_mode::host: detail::installed_host_files().standard_output().write(text); break;
    case stdout_mode::screen:
      for (char ch : text) {
        // DOS console output turns LF into CR LF on the screen.
        if (ch == '\n') bios_teletype('\r');
        bios_teletype(uint8_t(ch));
      }
      break;
  }
  safe_point();
}

void dos_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = detail::vformat(format, ap);
  va_end(ap);
  if (!text.empty()) dos_write_stdout(text);
}

void set_stdout_mode(stdout_mode mode) { dos().out_mode = mode; }

namespace detail {

// The run-time library's clocks count from the time of day at power-on.
void start_dos_clocks() {
  auto& s = dos();
  s.rtl_start_ms = 0;
  dos_time t = dos_get_time();
  s.rtl_start_ms = (t.hour * 3600 + t.minute * 60 + t.second) * 1000 + t.hundredths * 10;
}

}  // namespace detail

const std::string& captured_stdout() { return dos().captured; }
void clear_captured_stdout() { dos().captured.clear(); }

void dos_exit(int code) {
  auto& s = m();
  if (s.exit_handler) {
    auto handler = s.exit_handler;
    handler(code);
  }
  run_exit_handlers();
  std::exit(code);
}

void* far_alloc(size_t bytes) {
  auto& s = dos();
  if (s.alloc_successes_left == 0) return nullptr;
  void* p = std::malloc(bytes ? bytes : 1);
  if (p && s.alloc_successes_left > 0) --s.alloc_successes_left;
  return p;
}

void far_free(void* block) { std::free(block); }
void fail_allocations_after(int successes) { dos().alloc_successes_left = successes; }

}  // namespace pc
