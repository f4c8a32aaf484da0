// SPDX-License-Identifier: GPL-2.0-or-later
// What the line's files share: the handler's table of open lines and the transmit kick.
#pragma once

#include <cstdint>

#include "linekit/line.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace linekit::detail {

// The slot after at in a ring of size slots (a compare, not a division: it runs for every
// character).
inline uint32_t ring_next(uint32_t at, uint32_t size) { return at + 1 == size ? 0 : at + 1; }

// Interrupts off for the length of a scope, then back as they were.
class interrupts_off {
 public:
  interrupts_off() : flags_(pc::save_flags()) { pc::disable(); }
  ~interrupts_off() { pc::restore_flags(flags_); }
  interrupts_off(const interrupts_off&) = delete;
  interrupts_off& operator=(const interrupts_off&) = delete;

 private:
  unsigned flags_;
};

// The kit's handler for an interrupt number; it serves the line registered there.
pc::isr line_handler(uint8_t irq_number);
line_record* line_on(uint8_t irq_number);
void register_line(uint8_t irq_number, line_record* line);

// Moves queued characters into the transmitter while it has room; called with interrupts
// disabled, only when the transmitter holds nothing of ours (not tx_busy) or asks for more.
void transmit_some(line_record& line);

// Receive interrupts and RTS off while the ring is full, back on once half of it is free
// (interrupts already disabled).
void throttle_receive(line_record& line);
void resume_receive(line_record& line);

// Programs speed and format (interrupts already disabled).
void program_format(uint16_t base, uint16_t divisor, uint8_t lcr);

}  // namespace linekit::detail
