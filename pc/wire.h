// SPDX-License-Identifier: GPL-2.0-or-later
// The line side of a UART: whatever carries its characters (a tty, a TCP serial server,
// the simulated station, a scripted peer in tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

struct line_format {
  uint32_t baud = 0;      // 0 until the divisor is first programmed
  uint8_t data_bits = 8;  // 5..8
  char parity = 'N';      // N, O, E, M (mark), S (space)
  uint8_t stop_bits = 1;  // 1 or 2
  bool operator==(const line_format&) const = default;
};

struct modem_lines {
  bool cts = false, dsr = false, dcd = false, ri = false;
  bool operator==(const modem_lines&) const = default;
};

// Line status bits that travel with a received character.
constexpr uint8_t rx_overrun = 0x02;
constexpr uint8_t rx_parity_error = 0x04;
constexpr uint8_t rx_framing_error = 0x08;
constexpr uint8_t rx_break = 0x10;

struct rx_char {
  uint8_t value = 0;
  uint8_t errors = 0;  // rx_* bits
};

class wire {
 public:
  virtual ~wire() = default;
  virtual std::string name() const = 0;
  // Called at the UART's first register access, before anything else reaches the wire: a wire
  // that takes a host device or connection only when it is used takes it now. False, with the
  // reason in error: the port is absent.
  virtual bool open(std::string& error) { (void)error; return true; }
  // The UART's programmed format, given once the divisor latch closes after a change.
  virtual void set_format(const line_format& format) { (void)format; }
  virtual void set_control(bool dtr, bool rts) { (void)dtr; (void)rts; }
  virtual modem_lines modem() { return {true, true, true, false}; }
  // Whether modem() keeps its answer until the wire says otherwise (a pty, a raw TCP port):
  // then nobody needs to ask on a schedule.
  virtual bool modem_fixed() const { return false; }
  virtual void set_break(bool on) { (void)on; }
  // A character has been shifted out completely at machine time now_us.
  virtual void transmit(uint8_t ch, int64_t now_us) = 0;
  // Take the next received character if one is there. The UART asks only while it has room,
  // no sooner than one character time after the last one it took, and (for a host peer) only
  // after poll has said the descriptor is readable, until the answer is false.
  virtual bool receive(rx_char& out, int64_t now_us) = 0;
  // In-process peers: the earliest time the next character is to be received (or no_event).
  virtual int64_t next_char_us() const { return INT64_MAX; }
  // Host peers: the time of their next step of their own (a device looked for again, a
  // connection tried again, a format kept back let go), or no_event; step takes it.
  virtual int64_t step_us() const { return INT64_MAX; }
  virtual void step(int64_t now_us) { (void)now_us; }
  // Host peers: a descriptor that becomes readable when there is something to receive, -1
  // while there is nothing to watch.
  virtual int poll_fd() const { return -1; }
  // Host peers: poll has said poll_fd() is readable; a wire with a buffer of its own reads
  // what the kernel has now, so that receive() needs no system call.
  virtual void readable(int64_t now_us) { (void)now_us; }
  // Host peers: how many characters (at most) receive() can give now without a system call.
  virtual size_t buffered() const { return 0; }
  // Whether the peer will still produce characters by itself (a scripted reply to come).
  virtual bool has_pending_input() const { return false; }
  // Zeroes what the wire's buffers keep of characters already passed on (taken by the UART,
  // handed to the host); what still waits stays.
  virtual void wipe_spent() {}
};

}  // namespace pc
