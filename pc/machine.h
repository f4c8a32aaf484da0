// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: one deterministic, single-threaded machine.
//
// The model. Time has one owner, the machine's scheduler; nothing else decides when to wake.
// - Every device (the timer, the keyboard's terminal, the UART, a test's peer) posts what it
//   needs in an agenda (device::plan): windows, from the earliest time something is due to the
//   latest the machine may come back for it, and descriptors to wait on or to look at once
//   without waiting. The machine asks again whenever the devices have run; they are run
//   (brought up to the time) only when something one of them posted falls due or news comes
//   (look_again), at an idle point, and before an access to their ports.
// - At an idle point the machine merges every agenda, sleeps once until the first latest time
//   or a descriptor (one poll; on the virtual clock a jump), then runs what fell due in time
//   order: each device is brought to each event's own time and the interrupts raised then are
//   delivered then, so a machine that comes back late still runs the handlers when a PC would.
//   A window may be wide only where nobody can tell: the agenda says whether the program waits
//   for a time (program_waits_for_time), and a descriptor's news is dated when poll found it.
// - Every call into pc is a safe point; it looks at the devices only when something is due
//   (the calm), so a program polling a port costs little more than the port access.
// - Interrupts are synchronous: the 8259 picks the line, the handler in the vector table runs
//   with the flag clear and acknowledges with its end-of-interrupt, as on a PC.
// - The timer ticks at 18.2 Hz. A tick only the BIOS count hears is unseen: it wakes nobody,
//   and the count is caught up when read. A tick a program's handler hears runs at its time
//   whenever the machine is awake then, and wakes it only while the program waits for a time
//   (it has read a clock since it last looked for a key).
//
// Idle points are the safe points where a program waits as its DOS original busy-waited: a
// clock read that repeats the last value for the second time in a row, a keyboard check that
// finds nothing, a key read, pc::idle(). A program that waits uses no CPU. An idle point waits
// only when no interrupt handler has run since the last one handed back to the program: one that
// has may have brought what the program waits for (a character in its ring), which its busy loop
// would see on the next pass, so the program is handed back at once to look again.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

constexpr int64_t no_event = INT64_MAX;

// An interrupt handler: a plain function, called with the interrupt flag clear.
using isr = void (*)();

enum class clock_kind { real, virtual_clock };

struct machine_config {
  clock_kind clock = clock_kind::real;
  // Local calendar time at power-on, in seconds since 1970 counted as if local time were UTC;
  // -1 takes the host's local time.
  int64_t calendar_start_s = -1;
  int video_mode = 3;  // 3 colour, 7 monochrome
  std::string trace_path;  // empty: no port trace
  // Virtual clock only: a program that goes this long without a key, a wire byte or any other
  // sign of life while nothing more is scripted is stuck; the machine throws pc::stuck.
  int64_t virtual_idle_limit_us = 3600LL * 1000000;
};

// Thrown on the virtual clock when a program waits for something that can never come.
struct stuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void power_on(const machine_config& config);
void power_off();
bool powered();
const machine_config& config();

// Machine time in microseconds since power-on.
int64_t now_us();
bool virtual_clock();

void safe_point();
void idle();
// A device's work changed without its port being accessed (news from its descriptors, a key
// taken from the BIOS buffer, a peer fed from outside the machine): the next safe point brings
// every device up to date.
void look_again();
// Something happened that a stuck program would not see (a key, a wire byte).
void note_activity();
// How often the machine has waited at an idle point (on the virtual clock: moved its clock on
// to the next event). A program that reads a key waits once, until the key (or a byte, or a
// signal) comes, whatever the timer's handlers: they run for each tick at its time when the
// machine is back, and the clocks are caught up from the machine time when they are read. A
// look for a key that finds none returns by the next tick when the program has read a clock
// since its last look (it may be waiting for a time as well), else it waits as a key read does.
// pc::idle() is a wait for a time: it returns by the next tick.
int64_t idle_waits();

// The processor's interrupt flag.
void disable();
void enable();
bool interrupts_enabled();
unsigned save_flags();             // the flag as it stands (1 set, 0 clear)
void restore_flags(unsigned flags);

// Port I/O. An unclaimed port reads 0xFF and ignores writes.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

// What a device asks of the machine's scheduler, posted afresh each time the machine asks
// (device::plan): timed windows and descriptor interests. The machine merges every device's.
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
  // Wake an idle machine when fd becomes readable (or hangs up); device::fds_ready tells.
  void wait_readable(int fd) {
    if (fds_) fds_->waits.push_back(pollfd{fd, POLLIN, 0});
  }
  // Look at fd without waiting before a wait that would last past after_us: what has come by
  // then spares a wake-up of its own.
  void look(int fd, int64_t after_us) {
    if (fds_) {
      fds_->looks.push_back(pollfd{fd, POLLIN, 0});
      fds_->look_after_us.push_back(after_us);
    }
  }
  // Something due at t_us that nobody sees until it is looked at (a tick only a counter hears):
  // a safe point from then on runs it, but it asks for no wake-up and no step of its own.
  void unseen(int64_t t_us) {
    if (t_us < unseen_) unseen_ = t_us;
  }
  // The device can still produce input by itself (a scripted key or reply to come): on the
  // virtual clock a program waiting for it is not stuck.
  void input_to_come() { input_to_come_ = true; }

  // Whether the program waits for a time (it has read a clock since it last looked for a key):
  // then what it is to see must come on time. A program that waits for keys and the line alone
  // cannot tell when a handler ran, only what the screen shows.
  bool program_waits_for_time() const { return waits_for_time_; }

  int64_t earliest_us() const { return earliest_; }
  int64_t latest_us() const { return latest_; }
  // Until when a safe point has nothing to run.
  int64_t calm_us() const { return earliest_ < unseen_ ? earliest_ : unseen_; }
  bool has_input_to_come() const { return input_to_come_; }

  // For the machine: the descriptors, collected when it is about to poll.
  struct descriptors {
    std::vector<pollfd> waits, looks;
    std::vector<int64_t> look_after_us;
  };
  agenda() = default;
  explicit agenda(descriptors* fds, bool waits_for_time = true) : waits_for_time_(waits_for_time), fds_(fds) {}

 private:
  int64_t earliest_ = INT64_MAX, latest_ = INT64_MAX, unseen_ = INT64_MAX;
  bool input_to_come_ = false;
  bool waits_for_time_ = true;
  descriptors* fds_ = nullptr;
};

// A device on the machine: port registers, timed behaviour, host file descriptors.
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
  // After a poll in which descriptors this device waited on or looked at had events: those.
  virtual void fds_ready(std::span<const pollfd> fds, int64_t now_us) { (void)fds; (void)now_us; }
  // Work to do at every idle point before the machine waits (a screen or a log brought out).
  virtual void before_idle(int64_t now_us) { (void)now_us; }
  // Zeroes what the device (and whatever it passes characters to) keeps of characters it has
  // passed on; what still waits stays.
  virtual void wipe_spent() {}
};

// The machine owns attached devices until power_off.
device& attach(std::unique_ptr<device> d);
template <class T>
T& attach_device(std::unique_ptr<T> d) {
  T& ref = *d;
  attach(std::move(d));
  return ref;
}
void claim_ports(uint16_t first, uint16_t count, device* d);
// The keys taken from the BIOS keyboard buffer and every device's wipe_spent: once a password
// has gone through, no copy of it is left in the machine's buffers, its wires' or its keyboard's.
void wipe_spent();

// An observer of the whole machine (a film of the screen in a test): called at every safe point
// with the machine time, once the devices are up to it. It schedules nothing.
void observe_safe_points(std::function<void(int64_t)> observer);

// Interrupt request lines into the 8259; several sources may share one line (wired OR).
// Lines are edge-triggered, as on the PC: a request is latched when the line rises.
void set_irq(int irq, int source, bool level);

// Clean-up that must run on every way out (registered by host boot, run by dos_exit and
// by signal handling); run in reverse order of registration, each at most once.
void at_exit(std::function<void()> fn);
void run_exit_handlers();
// Whether run_exit_handlers is at work (the program is on its way out).
bool exit_handlers_running();
// How dos_exit ends the program; the default runs the exit handlers and calls std::exit.
// Tests install a handler that throws pc::program_exit.
void set_exit_handler(std::function<void(int)> fn);
struct program_exit {
  int code;
};

}  // namespace pc
