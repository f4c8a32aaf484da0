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

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/device.h"
#include "pc/machine_config.h"

namespace pc {

// Thrown on the virtual clock when a program waits for something that can never come.
struct stuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Power on and off: pc/power.h.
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

// A software interrupt (INT n): the handler in vector number's entry, with the flag clear.
void call_interrupt(uint8_t number);

// The processor's interrupt flag.
void disable();
void enable();
bool interrupts_enabled();
unsigned save_flags();             // the flag as it stands (1 set, 0 clear)
void restore_flags(unsigned flags);

// Port I/O. An unclaimed port reads 0xFF and ignores writes.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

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
// Lines are edge-triggered, as on the PC: a request is latched when the line rises. True when
// that made a new request (none was waiting on the line).
bool set_irq(int irq, int source, bool level);

// A device that must end the program (a signal that ends it) asks the machine to: ending runs
// at the next safe point once every device is up to date, never inside a device's advance, and
// before the machine would wait. It does not return (it ends the process; a test's may throw).
void end_program(std::function<void()> ending);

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
