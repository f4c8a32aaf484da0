// SPDX-License-Identifier: GPL-2.0-or-later
// Between a UART and its wire: when the wire's next character may be taken, the host
// waitable behind a host peer, and how late the interrupts of a host peer's characters may be
// run. The UART is the chip, with all its timers (the FIFO's time-out among them); it tells what
// its receiver is ready for and takes what comes. The line paces the peer's characters and
// knows when they are ready; it plans nothing of the chip's.
//
// A character is taken no sooner than one character time after the previous one, and only
// while the UART has room (a full FIFO holds the wire back until it has room again): a fast
// peer behaves like one on a real line, the rest waiting in the kernel, which holds the sender
// back. An in-process peer says when its next character comes. A host peer's waitable is
// watched until the host finds it readable; the wire then reads what the kernel has into a
// buffer of its own, and the characters are taken from there at the line's pace until it runs
// dry, when the waitable is watched again. A hang-up found while characters are still buffered
// waits until they have been taken. While it is watched, a program that never idles still hears
// it: the machine looks at it every busy_look_us (agenda::look_while_busy).
//
// A batch (characters a host peer has buffered, received-data interrupts on) needs the machine
// back only for what the program can see: its interrupts are run at their own times whenever
// the machine comes back (every port access catches up, in time order), so an idle machine
// comes back for them in as few rounds as keep each interrupt within rx_late of its time, the
// rounds equally long: a batch shorter than that, at its last interrupt (the receiver says how
// long after the last character that comes), unless the program waits for no time (only its
// screen can show when the interrupts ran), when a round is the least. A buffer that runs dry
// reads on: what the kernel got meanwhile (the host is asked at once, pc::look_at_host) follows
// at the line's pace, as on a line that never went quiet. Before a wait that lasts past the
// batch's last character, the waitable is looked at without waiting, so that what came
// meanwhile joins the batch instead of ending the wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "pc/machine.h"
#include "pc/wire.h"

namespace pc {

// What the UART's receiver is ready for.
struct receiver_view {
  bool room = false;          // the FIFO (or the holding register) can take a character
  bool interrupts = false;    // received-data interrupts are on
  int until_interrupt = 1;    // characters to come before the FIFO reaches its trigger level
  int64_t char_ns = 0;        // one character at the present format
  // How long after the last character of a stream the receiver interrupts for what is left
  // below the trigger level (the FIFO's time-out; 0 without FIFO, where every character does).
  int64_t last_interrupt_after_ns = 0;
};

class host_line {
 public:
  // How late an interrupt of a batch may be run: the screen is then still within 50 ms of the
  // line, and a 115200 line brings 520 characters in it, far less than a driver keeps free
  // before it holds the line back.
  static constexpr int64_t rx_late_ns = 45 * 1000000;
  // How often a busy machine looks at a watched host peer: 500 us bring 6 characters at
  // 115200 bit/s, well within a 16550's FIFO, so a program that polls the line status register
  // and never idles loses none to an overrun.
  static constexpr int64_t busy_look_us = 500;

  explicit host_line(std::unique_ptr<wire> peer) : peer_(std::move(peer)) {}

  wire& peer() const { return *peer_; }
  // The wire's own step, when it is due.
  void advance(int64_t now_us);
  // The earliest machine time (ns) at which the next character may be taken, or no_event. The
  // pace is compared in whole microseconds, as wires count time, so a peer keeping the line's
  // pace itself is not delayed.
  int64_t due_ns() const;
  // Take the next character at t_ns, the next one to come char_ns later at the earliest; false
  // when the wire has none after all (a host peer: nothing more until the host says so again).
  bool take(rx_char& c, int64_t t_ns, int64_t char_ns);
  // The UART's full receiver has room again at at_ns: the next character comes no sooner.
  void room_made(int64_t at_ns);
  // The receive side's windows (characters, a batch's interrupts), the wire's own step, and
  // the waitable to wait on or look at.
  void plan(agenda& a, const receiver_view& r) const;
  // The host found news on the waitable plan posted.
  void ready(std::span<const watched> found, int64_t now_us);

 private:
  size_t batch(const receiver_view& r) const;
  void read_on(int64_t t_ns);
  int64_t dry_ns(int64_t char_ns) const;

  std::unique_ptr<wire> peer_;
  int64_t next_ns_ = 0;      // the next character comes no sooner than this
  bool readable_ = false;    // the host found the waitable readable; until the buffer runs dry
  bool hung_ = false;        // and then found it hung up, with characters still buffered
  int64_t readable_ns_ = 0;
};

}  // namespace pc
