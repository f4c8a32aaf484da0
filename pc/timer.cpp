// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/timer.h"

#include <memory>

#include "pc/internal.h"
#include "pc/pic.h"
#include "pc/trace.h"

namespace pc {

using detail::m;

const timer::counting_hook* timer::hook_of(isr handler) const {
  for (const counting_hook& h : hooks_)
    if (h.handler == handler) return &h;
  return nullptr;
}

// The BIOS's handler on the timer's vector, and on the chained one the hooks that count, each
// calling the next, down to the BIOS's own.
timer::listeners timer::who_listens() const {
  auto& s = m();
  if (s.vectors[vector_] != handler_) return listeners::heard;
  isr h = s.vectors[chained_];
  bool hooks = false;
  for (size_t links = 0; h != chained_handler_; ++links) {
    const counting_hook* hook = hook_of(h);
    if (!hook || links == hooks_.size()) return listeners::heard;  // not a counter, or a loop
    hooks = true;
    h = hook->chained();
  }
  return hooks ? listeners::counters_with_hooks : listeners::counters;
}

bool timer::heard() const { return who_listens() == listeners::heard; }

// A heard tick is run at its time whenever the machine is awake then, but it wakes the machine
// only for a program that watches a clock: one that waits for a key alone cannot tell when its
// handlers ran, and they run at their own times as soon as the machine is back. A hook's count
// is a program's handler all the same while a trace records its every tick.
void timer::plan(agenda& a) const {
  a.clock_moves(next_tick_us_);
  const listeners who = who_listens();
  if (who == listeners::counters || (who == listeners::counters_with_hooks && !tracing()))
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

void timer::add_counting_hook(const counting_hook& hook) {
  remove_counting_hook(hook.handler);
  hooks_.push_back(hook);
  look_again();  // its ticks may be unseen from now on
}

void timer::remove_counting_hook(isr handler) {
  std::erase_if(hooks_, [handler](const counting_hook& h) { return h.handler == handler; });
  look_again();
}

void timer::count_unheard(int64_t until_us) {
  auto& s = m();
  if (until_us < next_tick_us_ || tick_time(next_tick_ + 2) > until_us) return;  // fewer than three due
  if (!count_ || !s.interrupt_flag || s.delivering || tracing()) return;
  if (const pic& p = machine_pic(); (p.imr() | p.isr() | p.irr()) & 1) return;
  if (who_listens() == listeners::heard) return;
  const int64_t last = int64_t(static_cast<__int128>(until_us) * tick_denominator / tick_numerator_us);
  if (!count_(last - next_tick_)) return;
  for (isr h = s.vectors[chained_]; h != chained_handler_;) {
    const counting_hook* hook = hook_of(h);
    hook->count(last - next_tick_);
    h = hook->chained();
  }
  next_tick_ = last;
  next_tick_us_ = tick_time(next_tick_);
}

// Each tick is a pulse on IRQ 0. One that makes a new request ends the step: the machine
// delivers it and brings the timer up again for the ticks still due (pc/machine.cpp run_at);
// one raised while the last is still requested is lost, as on a PC.
void timer::advance(int64_t now_us) {
  count_unheard(now_us);
  while (next_tick_us_ <= now_us) {
    next_tick_us_ = tick_time(++next_tick_);
    const bool requested = set_irq(0, 0, true);
    set_irq(0, 0, false);
    if (requested) return;
  }
}

namespace {
// The machine's timer, found by the layers that hook its ticks (the BIOS, the line kit).
struct timer_slot : detail::machine_part {
  timer* the_timer = nullptr;
};
}  // namespace

timer& attach_timer() {
  timer& t = attach_device(std::make_unique<timer>());
  detail::part<timer_slot>().the_timer = &t;
  return t;
}

timer& machine_timer() { return *detail::part<timer_slot>().the_timer; }

}  // namespace pc
