// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC: one deterministic, single-threaded machine.
//
// The model: when each device runs, when interrupts are delivered, when the machine sleeps.
// Time has one owner, the machine's scheduler (pc/machine.cpp); no device decides when to wake.
//
// Devices and their agendas. Every device (the PIC, the timer, each UART, the keyboard's
// terminal, the signal watch, a test's peer) posts what it needs in an agenda (device::plan,
// pc/device.h), asked afresh each time the devices have run:
// - at(t), window(earliest, latest): something to run at t, or from earliest on; an idle
//   machine is back by latest (no_event: whenever it is back anyway);
// - unseen(t): due at t but seen by nobody until looked at (a tick only the BIOS count hears):
//   a safe point from t on runs it; it asks for no wake-up;
// - clock_moves(t): the clock a program reads moves at t (the timer posts its next tick): a
//   wait for a time ends there at the latest;
// - host waitables to wait on (wait_readable), to look at once before a long wait (look), or
//   to hear while the program never idles (look_while_busy, below); device::waitables_ready
//   hears what the host found.
// Whether it can still produce input by itself is a question of its own (device::input_to_come),
// asked only on the virtual clock before a program that has seen nothing happen is found stuck.
// Each agenda says what its plan is for (agenda::asked_for, pc::plan_for): the calm below
// while the program runs, or the sleep at an idle point (and the look at descriptors), with the
// program waiting for a time (it has read a clock since it last looked for a key) or for input
// alone. Only while it runs or waits for a time must what it is to see come on time.
//
// When a device runs (device::advance, with the machine time). Only here:
// 1. At a safe point (every call into pc: a port access, pc::safe_point, the flag's calls) once
//    something posted has fallen due or look_again() was called (news from a waitable, a key
//    taken). Before that the machine is in the calm (until the first earliest or unseen time
//    of every agenda): a safe point then only moves the clock, so a program polling a port
//    costs little more than the access.
// 2. At the catch-up that ends the calm: every device is brought to each due time in order,
//    and what they raised then is delivered then (below), so a machine that comes back late (a
//    busy host, a deferred wake-up) runs the handlers in the order and at the times a PC
//    would. With the flag clear or a handler at work the devices are brought to the present in
//    one step instead: nothing could be delivered in between, and a device that waits for
//    nobody (a UART's receiver, the timer's count) keeps its own events' times itself.
// 3. Before an access to one of its ports: that device alone, to the present, so its
//    registers show what it has taken in; what the access sets going reaches the calm at the
//    next safe point that is not another access to the same device (which brings it up to date
//    by itself).
// 4. Before and after every wait at an idle point: every device, whatever the calm.
//
// Interrupts. Only the machine delivers them, never a device's advance: after the devices run
// (at a catch-up step, at a safe point, at enable and restore_flags), when the flag is set, the
// 8259 picks the line, and the handler in the vector table runs with the flag clear; it
// acknowledges with its end-of-interrupt, as on a PC. Lines are edge-triggered: a device raises
// one request at a time, and one due at the same time again (the next of several ticks) comes
// once the first is delivered; one raised while its line is still requested is lost, as ticks
// are while the flag is clear.
//
// Ticks. The timer ticks at 18.2 Hz. A tick only counters hear (the BIOS count, a kit's tick
// counter registered as one: pc/timer.h) is unseen: it wakes nobody, and a run of them is counted
// in one step when next looked at. A tick a program's handler hears runs at its time whenever
// the machine is awake then, and wakes an idle machine only while the program waits for a time.
//
// Idle points, where a program waits as its DOS original busy-waited, and uses no CPU. The
// layers report what the program did and the machine decides (pc/program_idle.cpp):
// - a run-time clock read that repeats the last value for the second time in a row, with no
//   read of the other clock between (pc/dos.h): a wait for a time;
// - a look for a key that finds none (pc/bios.h): a wait for a time when the program has read a
//   clock since its last look, else a wait for input;
// - a key read: a wait for input; pc::idle(): a wait for a time;
// - a poll for progress with none noted since the last one (poll_for_progress: the line kit's
//   time-out check, linekit/ticks.h): a wait for a time.
// At an idle point every device is brought up to date; a device's ending (end_program) runs;
// if an interrupt handler has run since the last idle point handed back to the program, the
// program is handed back at once (it may have brought what it waits for; its busy loop would see
// it on the next pass). Else every device's before_idle runs, and the machine sleeps once: until
// the first latest time of every agenda, for a wait for a time the first clock_moves time too,
// or until a waitable it waits on is ready. Waitables worth a look go first, and what they
// have spares the wait. On the real clock that is one wait of the host loop, with no cap of its
// own. On the virtual clock
// the clock jumps to the end of the wait (with nothing to come at all, a tick at a time), and a
// program that has seen nothing happen for machine_config::virtual_idle_limit_us with no input
// to come is stuck (pc::stuck).
//
// The host. The machine reaches it only through the host loop in its configuration
// (machine_config::host, pc/host_loop.h): its clock is the real clock, its wait the only sleep,
// its looks the only news from outside; on the virtual clock it is only asked to look. A
// program that never idles is never waited for, so on the real clock a safe point looks at the
// waitables devices post with look_while_busy once the shortest interval they ask has passed
// since the machine last heard from the host (a wait or such a look); nothing else is looked at
// between idle points. The UART's host line asks for its wire every 500 us (a 16550's FIFO does
// not overrun meanwhile), the terminal for its keys as often, the signal watch for its pipe
// every 10 ms (an ending is not held up).
//
// The program's end. A device that must end the program (a signal) asks end_program: the
// machine runs the ending at the next safe point once the devices are done, or before it would
// sleep; the clean-up and the exit status are the ending's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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
// A device's work changed without its port being accessed (news from its waitables, a key
// taken from the BIOS buffer, a peer fed from outside the machine): the next safe point brings
// every device up to date.
void look_again();
// Something happened that a stuck program would not see (a key, a wire byte).
void note_activity();
// Progress of a program's kit (a tick counted, a line interrupt, a character taken), so that the
// machine can tell a poll that finds nothing new from one that has work: poll_for_progress is
// an idle point (a wait for a time, as idle()) when nothing has progressed since the last one,
// and returns at once otherwise.
void note_progress();
void poll_for_progress();
// What the host has on list now, without waiting, outside the idle points' own looks: for a
// device that must know at once (a wire's buffer run dry, see pc/host_line.h). True when any
// entry is ready.
bool look_at_host(std::span<watched> list);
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
