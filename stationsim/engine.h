// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated station's protocol engine, independent of any clock.
//
// Principles of operation. The engine is told each byte it receives with the time it arrived
// (receive) and is asked for the bytes it sends (take_output), each of which leaves the station
// at a time the engine decides: an echo a fixed delay after its byte, a reply after the echo of
// the CR that ended its command, a restart report after the restart delay, one character time
// apart at the station's speed. next_event_us says when the engine next has something to do;
// a caller that asks at that time (or later) sees it happen. Times never go backwards; a call
// with an earlier time counts as the latest one seen. Everything follows from the times given,
// so the same calls give the same bytes at the same times on every run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "stationsim/commands.h"
#include "stationsim/config.h"

namespace stationsim {

constexpr int64_t no_event = INT64_MAX;
constexpr size_t line_max = 80;  // a longer command line is answered "ERROR"
constexpr size_t output_backlog_max = 4096;  // bytes still to send beyond which input is lost

// One character time at a line format, in microseconds (start, data, parity and stop bits).
int64_t char_time_us(const pc::line_format& f);

class engine {
 public:
  explicit engine(const station_config& config);

  // A byte has arrived completely at now_us.
  void receive(uint8_t ch, int64_t now_us);
  // The next byte the station has sent by now_us, if there is one.
  bool take_output(uint8_t& ch, int64_t now_us);
  // When the next byte leaves or a timer (restart, "+++" guard) runs out; no_event if never.
  int64_t next_event_us() const;
  // Whether the engine will still send something by itself (output queued or a timer set).
  bool busy() const;

  // Every command line, as it may be logged (password lines masked), with its time.
  using line_hook = std::function<void(const std::string& line, int64_t now_us)>;
  void on_command(line_hook hook) { hook_ = std::move(hook); }

  const station_state& state() const { return state_; }
  bool restarting() const { return restart_at_ != no_event; }
  bool silent() const { return silent_; }

 private:
  void advance(int64_t now_us);
  void finish_line(int64_t now_us);
  void escape_byte(uint8_t ch, int64_t now_us);
  void release_pluses();
  void line_byte(uint8_t ch);
  void send_echo(uint8_t ch, int64_t now_us);
  void send_reply(const std::string& bytes, int64_t ready_us);
  void put(uint8_t ch, int64_t ready_us);
  uint64_t random();

  station_config config_;
  station_state state_;
  int64_t char_us_;
  int64_t now_us_ = 0;

  struct out_byte {
    uint8_t ch;
    int64_t at_us;  // when it has left the station completely
  };
  std::deque<out_byte> out_;
  int64_t line_free_us_ = 0;  // when the station's transmitter is free again

  std::string line_;
  bool line_overflow_ = false;
  int64_t last_rx_us_ = INT64_MIN / 2;
  int pluses_ = 0;                 // '+' held back as a possible escape sequence
  int64_t escape_at_ = no_event;   // "+++" complete: answered at this time if all stays silent
  int64_t restart_at_ = no_event;  // a restart completes at this time
  uint64_t received_ = 0;
  int commands_ = 0;
  bool silent_ = false;
  uint64_t rng_;
  line_hook hook_;
};

}  // namespace stationsim
