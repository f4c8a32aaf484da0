// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/timer.h"

#include "pc/internal.h"
#include "pc/trace.h"

namespace pc {

using detail::m;

bool timer::heard() const {
  auto& s = m();
  return s.vectors[vector_] != handler_ || s.vectors[chained_] != chained_handler_;
}

// A heard tick is run at its time whenever the machine is awake then, but it wakes the machine
// only for a program that watches a clock: one that waits for a key alone cannot tell when its
// handlers ran, and they run at their own times as soon as the machine is back.
void timer::plan(agenda& a) const {
  if (!heard())
    a.unseen(next_tick_us_);
  else if (a.program_waits_for_time())
    a.at(next_tick_us_);
  else
    a.window(next_tick_us_, no_event);
}

void timer::set_counting_handlers(uint8_t vector, isr handler, uint8_t chained, isr chained_handler,
                                  std::function<bool(int64_t)> count) {
  vector_ = vector;
  handler_ = handler;
  chained_ = chained;
  chained_handler_ = chained_handler;
  count_ = std::move(count);
}

void timer::count_unheard(int64_t until_us) {
  auto& s = m();
  if (until_us < next_tick_us_ || tick_time(next_tick_ + 2) > until_us) return;  // fewer than three due
  if (!count_ || heard() || !s.interrupt_flag || s.delivering || tracing()) return;
  if ((s.the_pic->imr() | s.the_pic->isr() | s.the_pic->irr()) & 1) return;
  const int64_t last = int64_t(static_cast<__int128>(until_us) * tick_denominator / tick_numerator_us);
  if (!count_(last - next_tick_)) return;
  next_tick_ = last;
  next_tick_us_ = tick_time(next_tick_);
}

void timer::advance(int64_t now_us) {
  auto& s = m();
  count_unheard(now_us);
  while (next_tick_us_ <= now_us) {
    next_tick_us_ = tick_time(++next_tick_);
    set_irq(0, 0, true);
    set_irq(0, 0, false);
    if (s.interrupt_flag && !s.delivering) detail::deliver_interrupts();
  }
}

timer& machine_timer() { return *m().the_timer; }

}  // namespace pc
