// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/pic.h"

#include "pc/internal.h"

namespace pc {

uint8_t pic::io_read(uint16_t port) {
  if (port == pic_mask) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void pic::io_write(uint16_t port, uint8_t value) {
  if (port == pic_mask) {
    if (init_step_ > 0) {  // ICW2..ICW4: the PC's vector base stays 08h
      if (++init_step_ > 3) init_step_ = 0;
      return;
    }
    imr_ = value;
    return;
  }
  if (value & 0x10) {  // ICW1 starts initialisation
    init_step_ = 1;
    irr_ = isr_ = imr_ = 0;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = value & 0x01;
    return;
  }
  // OCW2
  if (value == pic_eoi) {
    for (int i = 0; i < 8; ++i)
      if (isr_ & (1u << i)) {
        isr_ &= uint8_t(~(1u << i));
        break;
      }
  } else if ((value & 0xF8) == pic_specific_eoi) {
    isr_ &= uint8_t(~(1u << (value & 7)));
  }
}

bool pic::set_line(int irq, int source, bool level) {
  uint32_t bit = 1u << (source & 31);
  if (level)
    sources_[irq] |= bit;
  else
    sources_[irq] &= ~bit;
  bool now = sources_[irq] != 0;
  bool was = line_level_ & (1u << irq);
  const bool requested = irr_ & (1u << irq);
  if (now && !was) irr_ |= uint8_t(1u << irq);
  if (now)
    line_level_ |= uint8_t(1u << irq);
  else
    line_level_ &= uint8_t(~(1u << irq));
  return !requested && (irr_ & (1u << irq));
}

int pic::highest_deliverable() const {
  for (int i = 0; i < 8; ++i) {
    if (isr_ & (1u << i)) return -1;  // this or a higher priority is in service
    if ((irr_ & ~imr_) & (1u << i)) return 8 + i;
  }
  return -1;
}

int pic::acknowledge() {
  int vector = deliverable();
  if (vector < 0) return -1;
  int irq = vector - 8;
  irr_ &= uint8_t(~(1u << irq));
  isr_ |= uint8_t(1u << irq);
  return vector;
}

pic& machine_pic() { return static_cast<pic&>(*detail::m().the_pic); }

}  // namespace pc
