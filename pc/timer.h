// SPDX-License-Identifier: GPL-2.0-or-later
// The 8253 timer's channel 0 as the BIOS programs it: IRQ 0 at 1193182 / 65536 ticks a second.
//
// Each tick is its own interrupt at its own time; ticks that fall while the flag is clear are
// lost, as on a PC. A tick that only a counter hears (the handlers on the timer's vectors are
// the ones registered as counting only) is no event of its own: nobody is woken for it, and a
// run of such ticks that nothing can see (the line open, the flag set, no handler at work, no
// trace) is handed to the counter in one step, all but the last, so that a machine that slept
// for hours catches up at once. A program's handler that only counts the ticks (a kit's tick
// counter) can say so (add_counting_hook): with the BIOS's it is a counter too, and its count is
// handed n ticks at once as the BIOS's is; while a trace records every tick, its ticks come on
// time as a program's, one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/internal.h"
#include "pc/machine.h"

namespace pc {

constexpr int64_t tick_numerator_us = 65536LL * 1000000;
constexpr int64_t tick_denominator = 1193182;

class timer final : public device {
 public:
  void advance(int64_t now_us) override;
  // The next tick: on time when somebody hears it, else unseen; and the clock moves then.
  void plan(agenda& a) const override;
  // Whether a handler other than the counting ones is on the timer's vectors.
  bool heard() const;
  // The handlers that only count (on vector and chained), and how to count n ticks at once
  // (false: not now, they come as interrupts).
  void set_counting_handlers(uint8_t vector, isr handler, uint8_t chained, isr chained_handler,
                             std::function<bool(int64_t)> count);
  // A handler on the chained vector that counts the ticks it hears (count(n) does what n calls
  // would) and then calls the handler chained() names, whatever that is: it counts as a counter
  // for as long as it is registered.
  struct counting_hook {
    isr handler = nullptr;
    isr (*chained)() = nullptr;
    void (*count)(int64_t n) = nullptr;
  };
  void add_counting_hook(const counting_hook& hook);
  void remove_counting_hook(isr handler);

 private:
  // Who hears a tick: the counting handlers alone, some of them hooks, or somebody else.
  enum class listeners { counters, counters_with_hooks, heard };
  listeners who_listens() const;
  const counting_hook* hook_of(isr handler) const;
  void count_unheard(int64_t until_us);

  int64_t next_tick_ = 1;  // index of the next tick
  int64_t next_tick_us_ = tick_time(1);
  uint8_t vector_ = 0, chained_ = 0;
  isr handler_ = nullptr, chained_handler_ = nullptr;
  std::function<bool(int64_t)> count_;
  std::vector<counting_hook> hooks_;

  static constexpr int64_t tick_time(int64_t k) {
    return (k * tick_numerator_us + tick_denominator - 1) / tick_denominator;
  }
};

// Attaches the machine's timer (at power-on); the machine's timer.
timer& attach_timer();
timer& machine_timer();

}  // namespace pc
