// SPDX-License-Identifier: GPL-2.0-or-later
// When the program idles: the machine decides it from what the layers report the program did
// (a clock read, a look for a key that found none, a key read). The rules are in the model at
// the top of pc/machine.h.
#include <functional>

#include "pc/internal.h"
#include "pc/machine.h"

namespace pc::detail {

namespace {

// The last reading of a clock the program may spin on: which clock (0 none yet), its value, and
// how many readings of it in a row, with no reading of another clock between, have repeated it.
struct clock_readings : machine_part {
  int last_clock = 0;
  int32_t last_reading = 0;
  int repeated = 0;
};

// Whether a reading shows a program spinning on the clock: the second repeat in a row of one
// clock's value, with no reading of the other clock between. A first repeat shows nothing: a
// wait that begins in the tick where the last one ended takes the last one's final value as its
// first reading, which a PC hands over at once. Nor does a repeat after readings of the other
// clock: a wait in seconds looks at the seconds clock between pauses on the millisecond clock.
// Waiting there would make the wait that follows begin, and so end, a tick late whenever
// nothing else wakes the machine before the tick.
bool spinning(int which, int32_t value) {
  auto& r = part<clock_readings>();
  if (r.last_clock == which && r.last_reading == value) return ++r.repeated >= 2;
  r.last_clock = which;
  r.last_reading = value;
  r.repeated = 0;
  return false;
}

// At a look for a key: whether the program has read a clock since its last one (and forget it).
bool take_clock_watch() {
  auto& s = m();
  bool watched = s.sched.clock_watched;
  s.sched.clock_watched = false;
  return watched;
}

}  // namespace

int32_t program_reads_clock(int which, const std::function<int32_t()>& read) {
  int32_t v = read();
  if (spinning(which, v)) {
    idle_point(true);
    v = read();
    spinning(which, v);
  }
  return v;
}

void program_found_no_key() { idle_point(take_clock_watch()); }

void program_waits_for_key() {
  take_clock_watch();  // it waits for the key alone
  idle_point(false);
}

}  // namespace pc::detail

namespace pc {

namespace {
// Progress noted so far, and how much there was when the program last polled for it.
struct progress_count : detail::machine_part {
  uint32_t noted = 0, at_last_poll = 0;
};
}  // namespace

void note_progress() { ++detail::part<progress_count>().noted; }

void poll_for_progress() {
  if (detail::part<progress_count>().noted == detail::part<progress_count>().at_last_poll) idle();
  auto& p = detail::part<progress_count>();  // idle may have brought more
  p.at_last_poll = p.noted;
}

}  // namespace pc
