// SPDX-License-Identifier: GPL-2.0-or-later
// The station on a line descriptor (a pty's master, a serial device): read at the line's pace,
// hand each byte to the engine, write what the engine has sent by now.
//
// Principles of operation. A real line brings one character per character time, so the server
// takes from the kernel no more than the station's speed has brought since the last read (with
// a FIFO's worth of slack for a late wake-up); the rest waits in the kernel, whose full buffer
// holds a client writing flat out back as a real line would. What the station sends waits in a
// bounded queue while the kernel will not take it; once that is full the engine's own backlog
// grows and the engine drops input, so no queue grows with what the client sends. Every step
// is driven by the time it is given, so a test can drive it on a clock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "pc/wire.h"
#include "stationsim/engine.h"

namespace stationsim {

constexpr int64_t rx_fifo_chars = 16;  // reading slack after a late wake-up, as a 16550's FIFO
constexpr size_t tx_pending_max = 4096;  // sent bytes the kernel has not taken yet

class line_server {
 public:
  // hangup_is_quiet: a read or write failing with EIO means no client (a pty's slave closed).
  line_server(int fd, engine& station, const pc::line_format& station_format, bool hangup_is_quiet);

  // The format the far end has set (on a pty it may differ; the bytes are resampled both ways).
  void set_client_format(const pc::line_format& format) { client_ = format; }
  // Reads what the pace allows by now_us, hands it on, writes what the station has sent by
  // now_us; false with a message when the line fails.
  bool step(int64_t now_us, std::string& error);
  // Whether to wake for input (false while the pace holds input back in the kernel).
  bool wants_input() const { return !held_; }
  // Whether bytes wait for the kernel to take them.
  bool wants_output() const { return !pending_.empty(); }
  // How many of them wait.
  size_t queued() const { return pending_.size(); }
  // When the next step has something to do at the latest: the next read the pace allows or
  // the engine's next event; no_event when only input or output readiness can wake it.
  int64_t next_step_us() const;

 private:
  bool failed(const char* what, std::string& error) const;

  int fd_;
  engine& station_;
  pc::line_format format_;
  pc::line_format client_;
  bool hangup_is_quiet_;
  int64_t char_us_;
  int64_t next_read_us_ = 0;  // when the next character may be read
  bool held_ = false;         // input is known to wait in the kernel
  std::string pending_;
};

}  // namespace stationsim
