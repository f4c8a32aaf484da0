// SPDX-License-Identifier: GPL-2.0-or-later
// A device on the machine and the agenda it posts for the scheduler (see the model in
// pc/machine.h), and the interrupt handlers the vector table holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/host_loop.h"
#include "pc/time_units.h"
#include "pc/waitable.h"

namespace pc {

// An interrupt handler: a plain function, called with the interrupt flag clear.
using isr = void (*)();

// What a plan is asked for: the calm while the program runs, where whatever it is to see comes
// on time; or the sleep at an idle point, the program waiting for a time (it has read a clock
// since it last looked for a key) or for input alone.
enum class plan_for { running, sleep_for_time, sleep_for_input };

// What a device asks of the machine's scheduler, posted afresh each time the machine asks
// (device::plan): timed windows and waitables to hear of. The machine merges every device's.
class agenda {
 public:
  // Something to do at machine time t_us, on time: the device is brought up to t_us then, and
  // the interrupts it raises are delivered then.
  void at(int64_t t_us) { window(t_us, t_us); }
  // Something due from earliest_us that may wait until latest_us (no_event: until the machine
  // is back anyway). Any safe point from earliest_us on runs it, at its own time; an idle
  // machine is back by latest_us. One wake-up serves every window it falls in.
  void window(int64_t earliest_us, int64_t latest_us) {
    if (earliest_us < earliest_) earliest_ = earliest_us;
    if (latest_us < latest_) latest_ = latest_us;
  }
  // Wake an idle machine when w becomes readable (or hangs up); device::waitables_ready tells.
  void wait_readable(waitable w) {
    if (fds_) fds_->waits.push_back(watched{w});
  }
  // Hear of w within every_us while the program never idles (it polls a port and never waits):
  // on the real clock a safe point looks at it without waiting once every_us have passed since
  // the machine last heard from the host (a wait or such a look). Only with wait_readable.
  void look_while_busy(waitable w, int64_t every_us) {
    if (every_us < busy_look_every_) busy_look_every_ = every_us;
    if (fds_) fds_->busy_looks.push_back(watched{w});
  }
  // Look at w without waiting before a wait that would last past after_us: what has come by
  // then spares a wake-up of its own.
  void look(waitable w, int64_t after_us) {
    if (fds_) {
      fds_->looks.push_back(watched{w});
      fds_->look_after_us.push_back(after_us);
    }
  }
  // Something due at t_us that nobody sees until it is looked at (a tick only a counter hears):
  // a safe point from then on runs it, but it asks for no wake-up and no step of its own.
  void unseen(int64_t t_us) {
    if (t_us < unseen_) unseen_ = t_us;
  }
  // The clock a program can read moves at t_us (the time-of-day clock's next tick): a wait for
  // a time (a program spinning on a clock, pc::idle) ends there at the latest.
  void clock_moves(int64_t t_us) {
    if (t_us < clock_moves_) clock_moves_ = t_us;
  }

  // What the plan is for, and whether what the program is to see must come on time: always
  // while it runs, and in a sleep while it waits for a time. A program that waits for keys and
  // the line alone cannot tell when a handler ran, only what the screen shows.
  plan_for asked_for() const { return why_; }
  bool program_waits_for_time() const { return why_ != plan_for::sleep_for_input; }

  int64_t earliest_us() const { return earliest_; }
  int64_t latest_us() const { return latest_; }
  // Until when a safe point has nothing to run.
  int64_t calm_us() const { return earliest_ < unseen_ ? earliest_ : unseen_; }
  int64_t clock_moves_us() const { return clock_moves_; }
  // How often a busy machine looks at the host (look_while_busy), or no_event.
  int64_t busy_look_every_us() const { return busy_look_every_; }

  // For the machine: the waitables, collected when it is about to wait or look.
  struct waitables {
    std::vector<watched> waits, looks, busy_looks;
    std::vector<int64_t> look_after_us;
  };
  explicit agenda(plan_for why, waitables* fds = nullptr) : why_(why), fds_(fds) {}

 private:
  int64_t earliest_ = INT64_MAX, latest_ = INT64_MAX, unseen_ = INT64_MAX, clock_moves_ = INT64_MAX;
  int64_t busy_look_every_ = INT64_MAX;
  plan_for why_;
  waitables* fds_ = nullptr;
};

// A device on the machine: port registers, timed behaviour, host waitables.
class device {
 public:
  virtual ~device() = default;
  virtual uint8_t io_read(uint16_t port) { (void)port; return 0xFF; }
  virtual void io_write(uint16_t port, uint8_t value) { (void)port; (void)value; }
  // Bring the device's state up to machine time now_us. Called when something it posted is
  // due, before and after every wait, and before an access to one of its ports.
  virtual void advance(int64_t now_us) { (void)now_us; }
  // What the device needs next, asked once it is up to date: whatever advance does by the
  // clock must be in a window, since in between the machine does not call it.
  virtual void plan(agenda& a) const { (void)a; }
  // Whether the device can still produce input by itself (a scripted key or reply to come): on
  // the virtual clock a program waiting for it is not stuck. Asked only there.
  virtual bool input_to_come() const { return false; }
  // After a wait or a look in which waitables this device posted were ready: every one it
  // posted there, with what was found on each.
  virtual void waitables_ready(std::span<const watched> found, int64_t now_us) { (void)found; (void)now_us; }
  // Work to do at every idle point before the machine waits (a screen or a log brought out).
  virtual void before_idle(int64_t now_us) { (void)now_us; }
  // Zeroes what the device (and whatever it passes characters to) keeps of characters it has
  // passed on; what still waits stays.
  virtual void wipe_spent() {}
};

}  // namespace pc
