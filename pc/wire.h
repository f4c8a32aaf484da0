// SPDX-License-Identifier: GPL-2.0-or-later
// The line side of a UART: whatever carries its characters (a tty, a TCP serial server,
// the simulated station, a scripted peer in tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "pc/waitable.h"

namespace pc {

struct line_format {
  uint32_t baud = 0;      // 0 until the divisor is first programmed
  uint8_t data_bits = 8;  // 5..8
  char parity = 'N';      // N, O, E, M (mark), S (space)
  uint8_t stop_bits = 1;  // 1 or 2
  bool operator==(const line_format&) const = default;
};

// The UART's DTR and RTS outputs.
struct line_control {
  bool dtr = false, rts = false;
  bool operator==(const line_control&) const = default;
};

// The UART's break output (the line held at space).
struct line_break {
  bool on = false;
  bool operator==(const line_break&) const = default;
};

// One of the line's settings, as the UART changes it: the programmed format (given once the
// divisor latch closes after a change), DTR and RTS, or the break.
using line_setting = std::variant<line_format, line_control, line_break>;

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

// What the machine plans a wire's line around, asked whenever it plans: one answer, so that a
// layer passes on the whole of it and changes only what it changes. Times are machine time
// (us); INT64_MAX is none.
struct wire_outlook {
  // Bytes in, from an in-process peer: the earliest time the next character is to be
  // received, and whether the peer will still produce characters by itself (a scripted reply
  // to come).
  int64_t next_char_us = INT64_MAX;
  bool input_to_come = false;
  // Bytes in, from a host peer: how many characters (at most) receive() can give now without a
  // system call, and what becomes ready when there is something to receive (none while there
  // is nothing to watch).
  size_t buffered = 0;
  waitable watch = no_waitable;
  // The time of the wire's next step of its own (a device looked for again, a connection tried
  // again, a format kept back let go).
  int64_t step_us = INT64_MAX;
  // Whether modem() keeps its answer until the wire says otherwise here (a pty, a raw TCP
  // port): then nobody needs to ask on a schedule.
  bool modem_fixed = false;
  bool operator==(const wire_outlook&) const = default;
};

// The interface: every member is pure, so that each of the two kinds of wire below has to
// say what it does with a member added here. A wire is either the line's far end itself
// (peer_wire: it has quiet answers for what it lacks) or a layer over another wire
// (forwarding_wire: everything it does not change goes on to the wire it wraps). What the
// machine asks to plan with is one member (outlook), so a question added later is a field
// there, which a layer passes on with the rest.
class wire {
 public:
  virtual ~wire() = default;
  virtual std::string name() const = 0;
  // Called at the UART's first register access, before anything else reaches the wire: a wire
  // that takes a host device or connection only when it is used takes it now. False, with the
  // reason in error: the port is absent.
  virtual bool open(std::string& error) = 0;
  // Settings: one of the line's settings has changed.
  virtual void set(const line_setting& setting) = 0;
  // Modem lines: CTS, DSR, DCD and RI as they are now (outlook says whether they can change).
  virtual modem_lines modem() = 0;
  // Bytes out: a character has been shifted out completely at machine time now_us.
  virtual void transmit(uint8_t ch, int64_t now_us) = 0;
  // Bytes in: take the next received character if one is there. The UART asks only while it
  // has room, no sooner than one character time after the last one it took, and (for a host
  // peer) only after the outlook's waitable has been found ready, until the answer is false.
  virtual bool receive(rx_char& out, int64_t now_us) = 0;
  // The waitable's news: the outlook's waitable has been found ready; a wire with a buffer of
  // its own reads what the host has now, so that receive() needs no system call.
  virtual void readable(int64_t now_us) = 0;
  // Its own steps: the outlook's step time has come.
  virtual void step(int64_t now_us) = 0;
  virtual wire_outlook outlook() const = 0;
  // Zeroes what the wire's buffers keep of characters already passed on (taken by the UART,
  // handed to the host); what still waits stays.
  virtual void wipe_spent() = 0;
};

// The far end of a line: a device, a connection, a simulated station, a scripted peer. It
// says its name and carries characters; for the rest it has the answers of a line that has
// nothing more: always open, settings ignored, lines up, no buffer, nothing to watch or step.
class peer_wire : public wire {
 public:
  bool open(std::string& error) override { (void)error; return true; }
  void set(const line_setting& setting) override { (void)setting; }
  modem_lines modem() override { return {true, true, true, false}; }
  void readable(int64_t now_us) override { (void)now_us; }
  void step(int64_t now_us) override { (void)now_us; }
  wire_outlook outlook() const override { return {}; }
  void wipe_spent() override {}
};

// A layer over another wire (a format kept back, a device opened late): every member goes on
// to the inner wire, and a layer overrides only what it changes.
class forwarding_wire : public wire {
 public:
  explicit forwarding_wire(std::unique_ptr<wire> inner) : inner_(std::move(inner)) {}

  std::string name() const override { return inner_->name(); }
  bool open(std::string& error) override { return inner_->open(error); }
  void set(const line_setting& setting) override { inner_->set(setting); }
  modem_lines modem() override { return inner_->modem(); }
  void transmit(uint8_t ch, int64_t now_us) override { inner_->transmit(ch, now_us); }
  bool receive(rx_char& out, int64_t now_us) override { return inner_->receive(out, now_us); }
  void readable(int64_t now_us) override { inner_->readable(now_us); }
  void step(int64_t now_us) override { inner_->step(now_us); }
  wire_outlook outlook() const override { return inner_->outlook(); }
  void wipe_spent() override { inner_->wipe_spent(); }

  // The wire this one wraps.
  wire& inner() const { return *inner_; }

 protected:
  // A layer may put another wire under itself (a device opened at last).
  void rewrap(std::unique_ptr<wire> inner) { inner_ = std::move(inner); }

 private:
  std::unique_ptr<wire> inner_;
};

}  // namespace pc
