// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated station's command handling against any bytes at any times. Whatever it is sent,
// it keeps its settings within their ranges, does everything that is due when asked, falls
// quiet again, and its parameter report still reads back through the console's parser.
//
// Input: four bytes of set-up, then the bytes the station receives, one character time apart;
// 0xFE followed by n waits n * 20 ms (guard times and restarts take up to a second). 0xFD
// followed by n is the sustained mode: from there the peer never stops sending, the rest of
// the input over and over, back to back, (n + 1) * 4 bytes of it; the station still sends no
// faster than its line allows. A KiB is enough to go past what the station holds back: each
// report request of five bytes queues a report of some 600.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "stationcfg/params.h"
#include "stationsim/commands.h"
#include "stationsim/engine.h"
#include "stationsim/settings.h"

namespace {

constexpr uint8_t wait_byte = 0xFE;
constexpr uint8_t flood_byte = 0xFD;
constexpr int64_t wait_step_us = 20000;
constexpr size_t flood_unit = 4;  // bytes

const pc::line_format formats[] = {{4800, 8, 'N', 1}, {300, 7, 'E', 2}, {115200, 8, 'O', 1}, {921600, 5, 'M', 1}};

stationsim::station_config config_of(const uint8_t* b) {
  stationsim::station_config c;
  c.format = formats[b[0] & 3];
  c.fault.no_echo = b[0] & 4;
  c.fault.wrong_echo_every = (b[0] >> 3) & 7;
  c.fault.silence_after = (b[0] >> 6) * 3;
  c.echo_delay_ms = b[1] & 7;
  c.guard_ms = (b[1] & 8) ? 0 : 100;
  c.restart_ms = (b[1] >> 4) * 10;
  c.fault.burst_pause_ms = b[2] & 3;
  c.fault.burst_size = 1 + (b[2] >> 2);
  c.fault.garbage_ppm = uint32_t(b[3]) * 400;
  c.fault.seed = b[3];
  return c;
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

void check_settings(const stationsim::settings& s) {
  using namespace stationsim;
  for (int level : {s.level_transmit, s.level_detect, s.level_gain})
    if (!in_range(level, 0, level_max)) __builtin_trap();
  if (!in_range(s.iv_number, 0, number_max) || !in_range(s.aon_number, 0, number_max)) __builtin_trap();
  if (!in_range(s.current_channel, channel_min, channel_max)) __builtin_trap();
  for (int ch : s.channels)
    if (!in_range(ch, 0, channel_max)) __builtin_trap();
  if (!valid_password(s.password)) __builtin_trap();
}

void check_state(const stationsim::station_state& st) {
  check_settings(st.live);
  check_settings(st.stored);
  if (st.pending_position < -1 || st.pending_position > stationsim::channel_slots) __builtin_trap();
}

// The console must read back what the station reports. A report read back once is not read
// again: most inputs end on a report an earlier one ended on.
void check_report(const stationsim::station_state& st) {
  using stationcfg::param_table;
  static std::string last_read;
  std::string report = stationsim::framed(stationsim::report_text(st.live, st.locked, st.call));
  if (report == last_read) return;
  last_read = report;
  stationcfg::parse_report(report.data());
  auto row_is = [](int row, int value) { return std::to_string(value) == param_table[row]; };
  const stationsim::settings& s = st.live;
  if (!row_is(10, s.level_transmit) || !row_is(11, s.level_detect) || !row_is(12, s.level_gain) ||
      !row_is(13, s.iv_number) || !row_is(18, s.current_channel))
    __builtin_trap();
  for (int i = 0; i < stationsim::channel_slots; ++i)
    if (!row_is(19 + i, s.channels[size_t(i)])) __builtin_trap();
}

// Take everything due by now; afterwards nothing may be due any more. The station's line
// carries at most one character per character time since the start.
struct output_count {
  int64_t char_us = 1;
  int64_t taken = 0;
};

void drain(stationsim::engine& e, int64_t now, output_count& out) {
  uint8_t ch;
  while (e.take_output(ch, now)) ++out.taken;
  if (out.taken > now / out.char_us + 1) __builtin_trap();
  if (e.next_event_us() <= now) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  stationsim::station_config c = config_of(data);
  stationsim::engine e(c);
  int64_t char_us = stationsim::char_time_us(c.format);
  output_count out{char_us};
  // The settings change only when a command line ends or a restart does: looked at after each.
  int commands = 0;
  e.on_command([&commands](const std::string&, int64_t) { ++commands; });
  int commands_checked = 0;
  bool restarting = false;
  int64_t now = 0;
  for (size_t i = 4; i < size; ++i) {
    if (data[i] == wait_byte && i + 1 < size) {
      now += int64_t(data[++i]) * wait_step_us;
    } else if (data[i] == flood_byte && i + 2 < size) {
      const size_t first = i + 2, length = (size_t(data[i + 1]) + 1) * flood_unit;
      for (size_t k = 0; k < length; ++k) {
        e.receive(data[first + k % (size - first)], now);
        now += char_us;
        drain(e, now, out);
      }
      check_state(e.state());
      break;
    } else {
      e.receive(data[i], now);
      now += char_us;
    }
    drain(e, now, out);
    if (commands != commands_checked || restarting != e.restarting()) {
      check_state(e.state());
      commands_checked = commands;
      restarting = e.restarting();
    }
  }
  for (int steps = 0; e.busy(); ++steps) {
    if (steps > 1000000) __builtin_trap();  // never falls quiet
    now = e.next_event_us();
    drain(e, now, out);
  }
  check_state(e.state());
  check_report(e.state());
  return 0;
}
