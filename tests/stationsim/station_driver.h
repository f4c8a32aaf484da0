// SPDX-License-Identifier: GPL-2.0-or-later
// Drives a station engine on explicit times and keeps what it sends, with the times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "stationsim/engine.h"

namespace test {

constexpr int64_t ms = 1000;  // microseconds

class station_driver {
 public:
  explicit station_driver(const stationsim::station_config& config = {}) : station(config) {}

  struct sent {
    uint8_t ch;
    int64_t at_us;
  };

  // Let time pass to t, collecting every byte the station sends meanwhile at its own time.
  void run_until(int64_t t) {
    for (;;) {
      int64_t next = station.next_event_us();
      if (next > t) break;
      now = std::max(now, next);
      uint8_t ch;
      while (station.take_output(ch, now)) out.push_back({ch, now});
    }
    now = std::max(now, t);
  }
  // Bytes arriving gap_us apart, the first now.
  void send(const std::string& bytes, int64_t gap_us = 2 * ms) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) run_until(now + gap_us);
      station.receive(uint8_t(bytes[i]), now);
    }
  }
  // Until the station has nothing more to send by itself.
  void settle(int64_t limit_us = 60000 * ms) {
    int64_t end = now + limit_us;
    while (station.busy() && station.next_event_us() <= end) run_until(station.next_event_us());
  }
  std::string text() const {
    std::string s;
    for (auto& b : out) s += char(b.ch);
    return s;
  }
  // Send a line, wait until the station is done, and return (and forget) all it sent.
  std::string exchange(const std::string& line) {
    out.clear();
    send(line);
    settle();
    std::string s = text();
    out.clear();
    return s;
  }
  // The password line, unlocking the station.
  std::string unlock(const std::string& password = stationsim::default_password) {
    return exchange("AT" + password + "\r");
  }

  stationsim::engine station;
  int64_t now = 0;
  std::vector<sent> out;
};

}  // namespace test
