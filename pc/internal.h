// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's core state, shared by the files of pc/ only. The layers above the core (the
// chips, the BIOS, DOS) keep their own state in parts of the machine, and the core reaches the
// chips it needs through the interfaces here, which power_on (pc/power.cpp) plugs in.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "pc/device.h"
#include "pc/machine_config.h"
#include "pc/scheduler_state.h"

namespace pc::detail {

// A part of the machine kept by a layer above its core (the BIOS's state, DOS's, the video
// adapter's): made at its first use after power-on, dropped at power-off with the machine (see
// part()).
struct machine_part {
  virtual ~machine_part() = default;
  // As device::wipe_spent: what the part keeps of characters already passed on is zeroed.
  virtual void wipe_spent() {}
};

// The interrupt controller, as the core delivers interrupts through it (the 8259: pc/pic.h).
class interrupt_controller : public device {
 public:
  // The vector of the highest-priority request that may be delivered now, or -1.
  virtual int deliverable() const = 0;
  // Interrupt acknowledge: the request becomes in service; its vector.
  virtual int acknowledge() = 0;
  // A source drives an input line; the line is the OR of its sources. True when a new request
  // was latched (none was waiting on the line).
  virtual bool set_line(int irq, int source, bool level) = 0;
};

// The machine's state: the scheduler's, the processor's and the bus's here; the layers above
// keep theirs in parts.
struct machine_state {
  machine_config config;
  scheduler_state sched;
  bool interrupt_flag = true;
  int delivering = 0;           // handlers at work
  isr vectors[256] = {};
  std::vector<std::unique_ptr<device>> devices;
  device* ports[0x400] = {};    // the ISA I/O space the PC decodes
  // The one chip the core knows: it delivers interrupts through it. Every other device is
  // known only by what it posts in its agenda.
  interrupt_controller* the_pic = nullptr;
  std::vector<std::unique_ptr<machine_part>> parts;
  std::vector<std::function<void()>> exit_handlers;
  std::function<void(int)> exit_handler;
  std::function<void()> ending;  // asked for by a device (end_program), run at a safe point
};

// Power on and off, the core's part of it (the rest is pc/power.cpp's).
void start_machine(const machine_config& config);
void stop_machine();

// The machine powered on, or nullptr; asked at every port access, hence inline.
extern machine_state* powered_state;
[[noreturn]] void not_powered();
inline machine_state& m() {
  if (!powered_state) [[unlikely]]
    not_powered();
  return *powered_state;
}
// The part of type T, the layer's own: one per machine, made when first asked for.
inline size_t part_slots = 0;
template <class T>
T& part() {
  static const size_t slot = part_slots++;
  auto& parts = m().parts;
  if (parts.size() <= slot) parts.resize(slot + 1);
  if (!parts[slot]) parts[slot] = std::make_unique<T>();
  return static_cast<T&>(*parts[slot]);
}
// Run the handlers of what is requested and may be delivered now. Asked several times at every
// port access, nearly always with nothing to do (the flag clear in a handler, nothing requested).
void deliver_requested();
inline void deliver_interrupts() {
  auto& s = m();
  if (s.interrupt_flag && s.the_pic && s.the_pic->deliverable() >= 0) deliver_requested();
}
// The calm hears what the device last accessed will do next, unless the coming access is to
// that device again (which brings it up to date itself).
void note_touched_now();
inline void note_touched(const device* accessing) {
  auto& s = m();
  if (s.sched.touched && s.sched.touched != accessing) note_touched_now();
}
// update_devices before an access to one of accessing's ports: that device is brought up to
// date by the access, so what it will do next need not be looked at yet.
void update_devices_for(const device* accessing);
// update_devices on the virtual clock: to a later machine time.
void update_devices_to(int64_t target_us);
// Whether a device can still produce input by itself (see device::input_to_come).
bool input_to_come();
// What the program did, as the layers report it; the machine decides from it when the program
// idles (pc/program_idle.cpp). A clock read (or a wait on one): the program may be waiting for
// a time, and ticks wake it.
inline void note_clock_read() { m().sched.clock_watched = true; }
// A reading of a clock the program may spin on (which: the clock's own number), made by read:
// when it repeats the last value for the second time in a row the program waits for the clock
// to move, and the reading after that is handed back.
int32_t program_reads_clock(int which, const std::function<int32_t()>& read);
// A look for a key that found none: the program idles, until the next tick at the latest when
// it has read a clock since its last look.
void program_found_no_key();
// A read of a key with none there: the program waits for the key alone.
void program_waits_for_key();
// An idle point; until_tick: the wait ends at the next tick at the latest, whoever hears it (a
// clock read that would repeat, a look for a key that finds none). Otherwise (a read of a key)
// the machine waits for what can wake it: a key, a byte, a signal, a tick somebody hears.
void idle_point(bool until_tick);

}  // namespace pc::detail
