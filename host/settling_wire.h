// SPDX-License-Identifier: GPL-2.0-or-later
// A port's wire that hands a format on only once the program has finished writing it.
//
// Principles of operation. A program sets a UART up in a burst of register writes, and the
// UART gives its wire a format every time the divisor latch closes: a driver that opens the
// latch, writes the divisor, closes it again with the line control it found (00 on a fresh
// UART: 5 data bits) and then writes the one it wants gives two formats within microseconds,
// the first of them nobody's choice. This wire keeps the latest format back until it has
// settled: until settle_us of machine time have passed with no other, or until the next
// thing the line does (a character sent, DTR, RTS or a break changed), whichever comes first,
// so that the far end is set once, to what the program meant, and always before anything the
// program does next. A format still kept back when the wires are shut goes first, so what the
// program set last reaches the far end before the line closes. Everything else goes on to the
// inner wire as it is.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pc/wire.h"

namespace host {

class settling_wire final : public pc::forwarding_wire {
 public:
  // Longer than any burst of register writes a program sets its line up with; too short to
  // notice before anything is sent.
  static constexpr int64_t settle_us = 10000;

  explicit settling_wire(std::unique_ptr<pc::wire> inner);
  ~settling_wire() override;

  void set(const pc::line_setting& setting) override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  void readable(int64_t now_us) override;
  void step(int64_t now_us) override;
  pc::wire_outlook outlook() const override;

  // The format kept back goes now.
  void settle();

 private:
  // The machine is at now_us: a format that has waited long enough goes.
  void at(int64_t now_us);

  std::optional<pc::line_format> pending_;
  int64_t due_us_ = 0;  // when the pending format has settled
};

// Every format still kept back goes now (the clean-up does this before it shuts the wires).
void settling_wires_settle_all();

}  // namespace host
