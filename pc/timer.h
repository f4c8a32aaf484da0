// SPDX-License-Identifier: GPL-2.0-or-later
// The 8253 timer's channel 0 as the BIOS programs it: IRQ 0 at 1193182 / 65536 ticks a second.
//
// Each tick is its own interrupt at its own time; ticks that fall while the flag is clear are
// lost, as on a PC. A tick that only a counter hears (the handlers on the timer's vectors are
// the ones registered as counting only) is no event of its own: nobody is woken for it, and a
// run of such ticks that nothing can see (the line open, the flag set, no handler at work, no
// trace) is handed to the counter in one step, all but the last, so that a machine that slept
// for hours catches up at once.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/machine.h"

namespace pc {

constexpr int64_t tick_numerator_us = 65536LL * 1000000;
constexpr int64_t tick_denominator = 1193182;

class timer : public device {
 public:
  void advance(int64_t now_us) override;
  // The next tick: on time when somebody hears it, else unseen.
  void plan(agenda& a) const override;
  // The next tick, heard or not.
  int64_t next_tick_us() const { return next_tick_us_; }
  // Whether a handler other than the counting ones is on the timer's vectors.
  bool heard() const;
  // The handlers that only count (on vector and chained), and how to count n ticks at once
  // (false: not now, they come as interrupts).
  void set_counting_handlers(uint8_t vector, isr handler, uint8_t chained, isr chained_handler,
                             std::function<bool(int64_t)> count);

 private:
  void count_unheard(int64_t until_us);

  int64_t next_tick_ = 1;  // index of the next tick
  int64_t next_tick_us_ = tick_time(1);
  uint8_t vector_ = 0, chained_ = 0;
  isr handler_ = nullptr, chained_handler_ = nullptr;
  std::function<bool(int64_t)> count_;

  static constexpr int64_t tick_time(int64_t k) {
    return (k * tick_numerator_us + tick_denominator - 1) / tick_denominator;
  }
};

// The machine's timer.
timer& machine_timer();

}  // namespace pc
