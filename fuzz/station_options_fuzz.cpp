// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated station's option list (COMn=sim:key=value,... and stationsim's --key value)
// against any text. An accepted list leaves every setting within the range its option allows,
// and a station set up with it answers a report request and falls quiet again; a refused list
// says why, and never by repeating a password it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stationsim/commands.h"
#include "stationsim/config.h"
#include "stationsim/engine.h"
#include "stationsim/options.h"

namespace {

constexpr int64_t ms_limit = 600000;

bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

void check_config(const stationsim::station_config& c) {
  const pc::line_format& f = c.format;
  if (!in_range(f.baud, 50, 921600) || !in_range(f.data_bits, 5, 8) || !in_range(f.stop_bits, 1, 2))
    __builtin_trap();
  if (std::string_view("NOEMS").find(f.parity) == std::string_view::npos) __builtin_trap();
  if (!stationsim::valid_password(c.password)) __builtin_trap();
  for (int64_t ms : {c.echo_delay_ms, c.restart_ms, c.guard_ms, c.fault.burst_pause_ms})
    if (!in_range(ms, 0, ms_limit)) __builtin_trap();
  if (c.fault.wrong_echo_every < 0 || c.fault.silence_after < 0 || c.fault.burst_size < 1) __builtin_trap();
  if (c.fault.garbage_ppm > 1000000) __builtin_trap();
}

// A report request, one byte per character time, then time until the station has nothing more
// to do by itself.
void exercise(const stationsim::station_config& c) {
  stationsim::engine e(c);
  int64_t char_us = stationsim::char_time_us(c.format);
  if (char_us <= 0) __builtin_trap();
  int64_t now = 0;
  for (char ch : std::string_view("AT\\S\r")) {
    e.receive(uint8_t(ch), now);
    now += char_us;
  }
  size_t sent = 0;
  uint8_t out;
  for (int steps = 0;; ++steps) {
    if (steps > 100000) __builtin_trap();  // never falls quiet
    while (e.take_output(out, now)) ++sent;
    if (!e.busy()) break;
    int64_t next = e.next_event_us();
    if (next <= now) __builtin_trap();  // something due now was not done
    now = next;
  }
  if (sent == 0) __builtin_trap();  // the first command is always answered
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  stationsim::station_config c;
  std::string error;
  // The whole text as a password: a refusal must not quote it.
  std::string as_password(list);
  if (!stationsim::apply_option(c, "password", &as_password, error) &&
      error.find("'" + as_password + "'") != std::string::npos)
    __builtin_trap();
  c = stationsim::station_config{};
  error.clear();
  if (!stationsim::apply_option_list(c, list, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  check_config(c);
  exercise(c);
  return 0;
}
