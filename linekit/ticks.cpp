// SPDX-License-Identifier: GPL-2.0-or-later
#include "linekit/ticks.h"

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/timer.h"

namespace linekit {

namespace {

uint32_t ticks = 0;
pc::isr previous_hook = nullptr;
bool hooked = false;

void tick_isr() {
  ++ticks;
  pc::note_progress();
  if (previous_hook) previous_hook();  // chained: whoever held INT 1Ch before still runs
}

// What n calls of the hook would do to the count; the chained handler is the timer's to call.
void count_ticks(int64_t n) {
  ticks += uint32_t(n);
  pc::note_progress();
}

pc::isr chained_hook() { return previous_hook; }

}  // namespace

void tick_hook(int on) {
  if (on && !hooked) {
    ticks = 0;
    previous_hook = pc::dos_get_vector(user_tick_vector);
    pc::dos_set_vector(user_tick_vector, tick_isr);
    // The hook only counts: a machine that slept for hours hands it the ticks in one step.
    pc::machine_timer().add_counting_hook({tick_isr, chained_hook, count_ticks});
    hooked = true;
  } else if (!on && hooked) {
    pc::machine_timer().remove_counting_hook(tick_isr);
    pc::dos_set_vector(user_tick_vector, previous_hook);
    previous_hook = nullptr;
    hooked = false;
  }
}

bool tick_hooked() { return hooked; }
uint32_t tick_count() { return ticks; }
void tick_preset(uint32_t count) {
  ticks = count;
  pc::note_progress();
}

void timeout_start(tick_timer& timer, uint32_t n) {
  pc::safe_point();
  timer.deadline = ticks + n;
}

int timeout_over(tick_timer& timer) {
  pc::safe_point();
  if (int32_t(ticks - timer.deadline) >= 0) return 1;
  pc::poll_for_progress();
  return int32_t(ticks - timer.deadline) >= 0 ? 1 : 0;
}

void tick_delay(uint32_t n) {
  tick_timer t;
  timeout_start(t, n);
  while (!timeout_over(t)) {
  }
}

}  // namespace linekit
