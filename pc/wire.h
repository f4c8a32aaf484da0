// SPDX-License-Identifier: GPL-2.0-or-later
// The line side of a UART: whatever carries its characters (a tty, a TCP serial server,
// the simulated station, a scripted peer in tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The interface: every member is pure, so that each of the two kinds of wire below has to
// say what it does with a member added here. A wire is either the line's far end itself
// (peer_wire: it has quiet answers for what it lacks) or a layer over another wire
// (forwarding_wire: everything it does not change goes on to the wire it wraps).
class wire {
 public:
  virtual ~wire() = default;
  virtual std::string name() const = 0;
  // Called at the UART's first register access, before anything else reaches the wire: a wire
  // that takes a host device or connection only when it is used takes it now. False, with the
  // reason in error: the port is absent.
  virtual bool open(std::string& error) = 0;
  // The UART's programmed format, given once the divisor latch closes after a change.
  virtual void set_format(const line_format& format) = 0;
  virtual void set_control(bool dtr, bool rts) = 0;
  virtual modem_lines modem() = 0;
  // Whether modem() keeps its answer until the wire says otherwise (a pty, a raw TCP port):
  // then nobody needs to ask on a schedule.
  virtual bool modem_fixed() const = 0;
  virtual void set_break(bool on) = 0;
  // A character has been shifted out completely at machine time now_us.
  virtual void transmit(uint8_t ch, int64_t now_us) = 0;
  // Take the next received character if one is there. The UART asks only while it has room,
  // no sooner than one character time after the last one it took, and (for a host peer) only
  // after poll has said the descriptor is readable, until the answer is false.
  virtual bool receive(rx_char& out, int64_t now_us) = 0;
  // In-process peers: the earliest time the next character is to be received (or no_event).
  virtual int64_t next_char_us() const = 0;
  // Host peers: the time of their next step of their own (a device looked for again, a
  // connection tried again, a format kept back let go), or no_event; step takes it.
  virtual int64_t step_us() const = 0;
  virtual void step(int64_t now_us) = 0;
  // Host peers: a descriptor that becomes readable when there is something to receive, -1
  // while there is nothing to watch.
  virtual int poll_fd() const = 0;
  // Host peers: poll has said poll_fd() is readable; a wire with a buffer of its own reads
  // what the kernel has now, so that receive() needs no system call.
  virtual void readable(int64_t now_us) = 0;
  // Host peers: how many characters (at most) receive() can give now without a system call.
  virtual size_t buffered() const = 0;
  // Whether the peer will still produce characters by itself (a scripted reply to come).
  virtual bool has_pending_input() const = 0;
  // Zeroes what the wire's buffers keep of characters already passed on (taken by the UART,
  // handed to the host); what still waits stays.
  virtual void wipe_spent() = 0;
};

// The far end of a line: a device, a connection, a simulated station, a scripted peer. It
// says its name and carries characters; for the rest it has the answers of a line that has
// nothing more: always open, lines up, no buffer, nothing to watch or step.
class peer_wire : public wire {
 public:
  bool open(std::string& error) override { (void)error; return true; }
  void set_format(const line_format& format) override { (void)format; }
  void set_control(bool dtr, bool rts) override { (void)dtr; (void)rts; }
  modem_lines modem() override { return {true, true, true, false}; }
  bool modem_fixed() const override { return false; }
  void set_break(bool on) override { (void)on; }
  int64_t next_char_us() const override { return INT64_MAX; }
  int64_t step_us() const override { return INT64_MAX; }
  void step(int64_t now_us) override { (void)now_us; }
  int poll_fd() const override { return -1; }
  void readable(int64_t now_us) override { (void)now_us; }
  size_t buffered() const override { return 0; }
  bool has_pending_input() const override { return false; }
  void wipe_spent() override {}
};

// A layer over another wire (a format kept back, a device opened late): every member goes on
// to the inner wire, and a layer overrides only what it changes.
class forwarding_wire : public wire {
 public:
  explicit forwarding_wire(std::unique_ptr<wire> inner) : inner_(std::move(inner)) {}

  std::string name() const override { return inner_->name(); }
  bool open(std::string& error) override { return inner_->open(error); }
  void set_format(const line_format& format) override { inner_->set_format(format); }
  void set_control(bool dtr, bool rts) override { inner_->set_control(dtr, rts); }
  modem_lines modem() override { return inner_->modem(); }
  bool modem_fixed() const override { return inner_->modem_fixed(); }
  void set_break(bool on) override { inner_->set_break(on); }
  void transmit(uint8_t ch, int64_t now_us) override { inner_->transmit(ch, now_us); }
  bool receive(rx_char& out, int64_t now_us) override { return inner_->receive(out, now_us); }
  int64_t next_char_us() const override { return inner_->next_char_us(); }
  int64_t step_us() const override { return inner_->step_us(); }
  void step(int64_t now_us) override { inner_->step(now_us); }
  int poll_fd() const override { return inner_->poll_fd(); }
  void readable(int64_t now_us) override { inner_->readable(now_us); }
  size_t buffered() const override { return inner_->buffered(); }
  bool has_pending_input() const override { return inner_->has_pending_input(); }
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
