// SPDX-License-Identifier: GPL-2.0-or-later
// The tick counter: a 32-bit count of PC timer ticks (18.2 a second, about 54.9 ms each),
// kept by the kit's hook on the user timer-tick interrupt (INT 1Ch), and the waits built on it.
//
// timeout_over is a poll for progress (pc::poll_for_progress): the kit tells the machine of
// every tick, line interrupt and character taken, and the machine makes the check an idle point
// when nothing has happened since it was last asked, so a loop that polls it together with the
// line's input waits for the next event instead of spinning, yet drains waiting input at full
// speed.
#pragma once

#include <cstdint>

namespace linekit {

constexpr uint8_t user_tick_vector = 0x1C;

// 1 installs the counter (it starts at 0) in front of whatever INT 1Ch held; 0 puts that back.
void tick_hook(int on);
bool tick_hooked();
uint32_t tick_count();
// Sets the counter, for tests of the wrap.
void tick_preset(uint32_t count);

struct tick_timer {
  uint32_t deadline = 0;
};
// A deadline n ticks from now.
void timeout_start(tick_timer& timer, uint32_t n);
// 1 once the deadline has been reached, else 0; right across the counter's wrap (for waits
// shorter than 2^31 ticks).
int timeout_over(tick_timer& timer);
// Waits n ticks.
void tick_delay(uint32_t n);

}  // namespace linekit
