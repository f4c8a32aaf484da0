// The emulated PC: one deterministic, single-threaded machine.
//
// The model. Time has one owner, the machine's scheduler; nothing else decides when to wake.
// - Devices (the UART, the PIC, the host's terminal, a test's peer) post what they need:
//   timed events as windows, from the earliest time something is due (next_event_us) to the
//   latest the machine may come back for it (wake_us, before_idle with idle_slack_us), and
//   descriptor interests: wait until readable (watch_fds) or look without waiting (look_fds).
// - At an idle point the machine merges the windows and the interests, sleeps once (one poll,
//   or on the virtual clock a jump), and then runs what fell due in time order: each device
//   is brought to each event's own time and the interrupts raised then are delivered then.
// - Every call into pc is a safe point, and it looks at the devices only when something is
//   due (the calm), so a program polling a port costs little more than the port access.
// - Interrupts are synchronous: the 8259 picks the line, the handler in the vector table runs
//   with the flag clear and acknowledges with its end-of-interrupt, as on a PC.
// - The timer ticks at 18.2 Hz; a tick that only the BIOS count hears wakes no program that
//   waits for a key, and the count is caught up when read.
//
// Principles of operation. Every call into pc is a safe point: the machine brings its devices
// up to the current time (timer ticks, UART shifting, bytes from the wires) and, while the
// interrupt flag is set, delivers pending unmasked interrupts by calling the handler in the
// vector table with the flag clear. What fell due since the last look is run at its own time,
// with its interrupts delivered then, so a machine that comes back late still runs the handlers
// when a PC would have. Between two events a safe point only moves the clock, and a port access
// brings its own device up to date; that keeps a program reading a port in a loop cheap.
// Some safe points are idle points (a clock read that repeats the last value for the second
// time in a row, a keyboard check that finds nothing, a key read, pc::idle()): there the
// machine waits in poll() for the next thing that needs it (see device::wake_us), or, on the
// virtual clock, jumps straight to it. A program that busy-waits as its DOS original did
// therefore uses no CPU, and one that waits for a key with no handler on the timer sleeps.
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
// to the next event). A tick that nothing but the BIOS hears is no reason to wake a program
// that reads a key: with no handler on the timer it waits once, until the key (or a byte, or a
// signal) comes; the clocks are caught up from the machine time when they are read. A look for
// a key that finds none still returns by the next tick.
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

// A device on the machine: port registers, timed behaviour, host file descriptors.
class device {
 public:
  virtual ~device() = default;
  virtual uint8_t io_read(uint16_t port) { (void)port; return 0xFF; }
  virtual void io_write(uint16_t port, uint8_t value) { (void)port; (void)value; }
  // Bring the device's state up to machine time now_us. Called when one of the machine's events
  // is due, before and after every wait, and before an access to one of the device's ports.
  virtual void advance(int64_t now_us) { (void)now_us; }
  // The earliest machine time at which the device has something to do: whatever advance does by
  // the clock must be due by then, since in between the machine does not call it.
  virtual int64_t next_event_us() const { return no_event; }
  // The latest machine time by which an idle machine must be back for the device. Later than
  // next_event_us when what is due can be run late without anyone seeing: the machine runs it
  // at its own time when it comes back (see update_devices).
  virtual int64_t wake_us() const { return next_event_us(); }
  // Host descriptors whose readiness is an event for this device.
  virtual void watch_fds(std::vector<pollfd>& fds) const { (void)fds; }
  // Descriptors worth a look (without waiting) before the machine waits until until_us: what
  // is there now spares the device a wake-up of its own before then.
  virtual void look_fds(std::vector<pollfd>& fds, int64_t until_us) const { (void)fds; (void)until_us; }
  // After a poll in which one of the descriptors this device added had events: those entries.
  virtual void fds_ready(std::span<const pollfd> fds, int64_t now_us) { (void)fds; (void)now_us; }
  // Called at every idle point before the machine waits; returns the latest time by which
  // the device needs the machine back (for example a deferred screen flush), or no_event.
  virtual int64_t before_idle(int64_t now_us) { (void)now_us; return no_event; }
  // How much later than that time the machine may come back when it comes back then anyway: a
  // deferred flush joins a wake-up that is due for something else instead of making its own.
  virtual int64_t idle_slack_us() const { return 0; }
  // On the virtual clock: whether the device can still produce input (keys, bytes) by itself.
  virtual bool has_pending_input() const { return false; }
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
// Every device's wipe_spent: once a password has gone through, no copy of it is left in the
// machine's buffers or in its wires'.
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
