// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for a UART that records every register access in order and answers reads with
// scripted values: for tests that check exactly what the driver writes and in which order.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "pc/machine.h"

namespace test {

struct bus_access {
  bool in;
  uint16_t offset;  // from the base
  uint8_t value;
  bool operator==(const bus_access&) const = default;
};

class recording_bus : public pc::device {
 public:
  // Claims base .. base + 7; drives IRQ line irq when told to.
  recording_bus(uint16_t base, int irq);

  uint8_t io_read(uint16_t port) override;
  void io_write(uint16_t port, uint8_t value) override;

  // Reads of a register answer its scripted values first, in order, then its standing value.
  // Writes to interrupt enable, line control, modem control and scratch become their standing
  // value, so they read back as written.
  void answer(uint16_t offset, uint8_t value) { standing_[offset & 7] = value; }
  void script(uint16_t offset, std::initializer_list<uint8_t> values);
  // A rising edge on the IRQ line (delivered at the next safe point with the flag set).
  void raise_irq();

  std::vector<bus_access> log;
  uint16_t divisor = 0;  // as last written through the divisor latch
  // The values written to one register, in order.
  std::vector<uint8_t> writes_to(uint16_t offset) const;
  // The value a read of offset would answer now, without taking a scripted value.
  uint8_t standing(uint16_t offset) const { return standing_[offset & 7]; }

 private:
  uint16_t base_;
  int irq_;
  uint8_t standing_[8];
  std::deque<uint8_t> scripted_[8];
};

}  // namespace test
