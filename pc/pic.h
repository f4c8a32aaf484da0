// SPDX-License-Identifier: GPL-2.0-or-later
// 8259 programmable interrupt controller as the PC wires it: ports 0x20/0x21, vector base 08h.
#pragma once

#include <cstdint>

#include "pc/internal.h"

namespace pc {

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t pic_eoi = 0x20;           // non-specific end of interrupt
constexpr uint8_t pic_specific_eoi = 0x60;  // OR the line number
constexpr uint8_t pic_read_irr = 0x0A;
constexpr uint8_t pic_read_isr = 0x0B;

class pic final : public detail::interrupt_controller {
 public:
  uint8_t io_read(uint16_t port) override;
  void io_write(uint16_t port, uint8_t value) override;

  bool set_line(int irq, int source, bool level) override;
  // Asked at every safe point: nothing requested is answered at once.
  int deliverable() const override { return (irr_ & ~imr_) ? highest_deliverable() : -1; }
  int acknowledge() override;

  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }
  uint8_t imr() const { return imr_; }

 private:
  int highest_deliverable() const;

  uint8_t irr_ = 0, isr_ = 0, imr_ = 0xB8;  // BIOS leaves timer, keyboard, cascade, COM lines unmasked
  uint8_t line_level_ = 0;
  uint32_t sources_[8] = {};
  bool read_isr_ = false;
  int init_step_ = 0;
};

pic& machine_pic();

}  // namespace pc
