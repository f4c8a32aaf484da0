// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/serial/recording_bus.h"

namespace test {

namespace {
constexpr int source_id = 30;   // this bus's source on its IRQ line
constexpr uint8_t dlab = 0x80;
}  // namespace

recording_bus::recording_bus(uint16_t base, int irq)
    : base_(base), irq_(irq),
      // data, IER, IIR (nothing pending), LCR, MCR, LSR (transmitter empty), MSR (DCD, DSR, CTS), SCR
      standing_{0x00, 0x00, 0x01, 0x00, 0x00, 0x60, 0xB0, 0x00} {
  pc::claim_ports(base, 8, this);
}

uint8_t recording_bus::io_read(uint16_t port) {
  uint16_t off = uint16_t(port - base_) & 7;
  uint8_t v = standing_[off];
  if (!scripted_[off].empty()) {
    v = scripted_[off].front();
    scripted_[off].pop_front();
  }
  log.push_back({true, off, v});
  return v;
}

void recording_bus::io_write(uint16_t port, uint8_t value) {
  uint16_t off = uint16_t(port - base_) & 7;
  log.push_back({false, off, value});
  bool latch = standing_[3] & dlab;
  if (latch && off == 0) {
    divisor = uint16_t((divisor & 0xFF00) | value);
  } else if (latch && off == 1) {
    divisor = uint16_t((divisor & 0x00FF) | value << 8);
  } else if (off == 1 || off == 3 || off == 4 || off == 7) {
    standing_[off] = value;
  }
}

void recording_bus::script(uint16_t offset, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) scripted_[offset & 7].push_back(v);
}

void recording_bus::raise_irq() {
  pc::set_irq(irq_, source_id, false);
  pc::set_irq(irq_, source_id, true);
}

std::vector<uint8_t> recording_bus::writes_to(uint16_t offset) const {
  std::vector<uint8_t> out;
  for (auto& a : log)
    if (!a.in && a.offset == offset) out.push_back(a.value);
  return out;
}

}  // namespace test
