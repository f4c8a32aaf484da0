// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/machine.h"

#include <algorithm>
#include <cstdlib>

#include "pc/internal.h"
#include "pc/trace.h"

namespace pc {
namespace detail {

machine_state* powered_state = nullptr;

namespace {
std::unique_ptr<machine_state> state;
}  // namespace

void not_powered() { throw std::logic_error("pc: the machine is not powered on"); }

bool has_state() { return state != nullptr; }
void make_state() {
  state = std::make_unique<machine_state>();
  powered_state = state.get();
}
void drop_state() {
  powered_state = nullptr;
  state.reset();
}

namespace {

// The host's time since power-on, in machine microseconds.
int64_t host_elapsed_us() {
  auto& s = m();
  return (s.sched.host->now_ns() - s.sched.host_start_ns) / 1000;
}

void run_devices_at(int64_t t) {
  auto& s = m();
  s.sched.now_us = t;
  for (auto& d : s.devices) d->advance(t);
}

// Every device's agenda, merged.
agenda plan_all() {
  agenda a(plan_for::running);
  for (auto& d : m().devices) d->plan(a);
  return a;
}

// Every device brought up to time t, and what they raise then delivered then, as often as
// something is still due at t: a device raises one request at a time (a tick due while the last
// is still requested is lost, as on a PC; one that makes a new request waits until that is
// delivered), and the handlers run here, never inside a device's advance. With the flag clear or
// a handler at work nothing is delivered: the requests wait for the enable or the handler's
// return, and what the devices raise meanwhile joins them. Returns the devices' agenda from
// before the last delivery, and the calm is until its first due time.
agenda run_at(int64_t t) {
  auto& s = m();
  run_devices_at(t);
  agenda a = plan_all();
  for (;;) {
    if (!s.delivering) deliver_interrupts();
    if (a.calm_us() > t) break;
    const int64_t due = a.calm_us();
    run_devices_at(t);
    a = plan_all();
    if (a.calm_us() == due) break;  // nothing came of it: what is left waits for the next look
  }
  s.sched.calm_until_us = a.calm_us();
  s.sched.busy_look_every_us = a.busy_look_every_us();
  s.sched.touched = nullptr;
  return a;
}

int64_t host_target_us() {
  auto& s = m();
  int64_t target = s.sched.now_us;
  if (s.config.clock == clock_kind::real && !s.sched.replaying)
    target = std::max(target, host_elapsed_us());
  return target;
}

struct replay_scope {
  replay_scope() { m().sched.replaying = true; }
  ~replay_scope() {
    if (has_state()) m().sched.replaying = false;
  }
};

// Bring every device and the timer up to machine time target. What fell due since the last look
// happens at its own time, with its interrupts delivered then, as if the machine had been called
// back for each: a machine that comes back late (a deferred wake-up, a busy host) runs the
// handlers in the order and at the times a PC would have. Most safe points come between two
// events: then only the clock moves.
void catch_up(int64_t target) {
  auto& s = m();
  if (target < s.sched.calm_until_us) {
    s.sched.now_us = std::max(s.sched.now_us, target);
    return;
  }
  if (target > s.sched.now_us && !s.sched.replaying && s.interrupt_flag && !s.delivering) {
    replay_scope replay;
    for (int64_t t = plan_all().earliest_us(); t > s.sched.now_us && t < target;) t = run_at(t).earliest_us();
  }
  run_at(std::max(s.sched.now_us, target));
}

}  // namespace

void note_touched_now() {
  auto& s = m();
  agenda a(plan_for::running);
  s.sched.touched->plan(a);
  s.sched.calm_until_us = std::min(s.sched.calm_until_us, a.calm_us());
  s.sched.touched = nullptr;
}

bool input_to_come() {
  for (auto& d : m().devices)
    if (d->input_to_come()) return true;
  return false;
}

void update_devices() { update_devices_for(nullptr); }

void update_devices_for(const device* accessing) {
  note_touched(accessing);
  catch_up(host_target_us());
}

void update_devices_to(int64_t target) {
  note_touched(nullptr);
  catch_up(target);
}

void deliver_requested() {
  auto& s = m();
  while (s.interrupt_flag && s.the_pic) {
    int vector = s.the_pic->deliverable();
    if (vector < 0) return;
    s.the_pic->acknowledge();
    if (tracing()) trace_event(s.sched.now_us, "irq", unsigned(vector));
    s.interrupt_flag = false;
    ++s.delivering;
    ++s.sched.handlers_run;
    isr handler = s.vectors[vector];
    if (handler) handler();
    --s.delivering;
    s.interrupt_flag = true;
  }
}

}  // namespace detail

using detail::m;
using detail::planned_waitables;

namespace detail {

void start_machine(const machine_config& config) {
  if (config.clock == clock_kind::real && !config.host)
    throw std::logic_error("pc: a machine on the real clock needs a host loop (machine_config::host)");
  make_state();
  auto& s = m();
  s.config = config;
  s.sched.host = config.host;
  if (config.clock == clock_kind::real) s.sched.host_start_ns = config.host->now_ns();
}

void stop_machine() {
  if (!has_state()) return;
  trace_close();
  drop_state();
}

}  // namespace detail

bool powered() { return detail::has_state(); }
void look_again() { m().sched.calm_until_us = 0; }
const machine_config& config() { return m().config; }
int64_t now_us() { return m().sched.now_us; }
bool virtual_clock() { return m().config.clock == clock_kind::virtual_clock; }
void note_activity() { m().sched.last_activity_us = m().sched.now_us; }
int64_t idle_waits() { return m().sched.waits; }

namespace {

// The machine's lists, lent for a call so that a wait allocates nothing: a device that hears of
// its waitables may come back in (a safe point of its own) and borrow them again.
struct lent_plan {
  planned_waitables& home;
  planned_waitables p;
  explicit lent_plan(planned_waitables& h) : home(h) {
    std::swap(p, home);
    p.clear();
  }
  ~lent_plan() { std::swap(p, home); }
};

void plan_with_waitables(planned_waitables& p) {
  auto& s = m();
  s.sched.busy_look_every_us = no_event;
  for (auto& d : s.devices) {
    agenda a(s.sched.clock_watched ? plan_for::sleep_for_time : plan_for::sleep_for_input, &p.fds);
    d->plan(a);
    p.latest_us = std::min(p.latest_us, a.latest_us());
    p.clock_moves_us = std::min(p.clock_moves_us, a.clock_moves_us());
    s.sched.busy_look_every_us = std::min(s.sched.busy_look_every_us, a.busy_look_every_us());
    p.wait_ends.push_back(p.fds.waits.size());
    p.look_ends.push_back(p.fds.looks.size());
    p.busy_look_ends.push_back(p.fds.busy_looks.size());
  }
}

bool all_none(std::span<const watched> list) {
  return std::all_of(list.begin(), list.end(), [](const watched& w) { return w.what.none(); });
}

host_loop& the_host() {
  host_loop* h = m().sched.host;
  if (!h) throw std::logic_error("pc: a device waits on the host, and the machine has no host loop");
  return *h;
}

constexpr int64_t look_only = -1;

// One call to the host over list: a look without waiting (until_us is look_only) or a wait
// until machine time until_us (no_event: for as long as it takes); the devices whose entries
// (up to ends) were ready hear of it. True when any was. Entries that are none are left out.
bool ask_host(std::vector<watched>& list, const std::vector<size_t>& ends, int64_t until_us) {
  auto& s = m();
  bool any_ready;
  if (until_us == look_only) {
    if (all_none(list)) return false;
    any_ready = the_host().look(list);
  } else {
    int64_t until_ns = until_us == no_event ? host_loop::forever : s.sched.host_start_ns + until_us * 1000;
    any_ready = the_host().wait(list, until_ns);
    ++s.sched.waits;
  }
  // After a wait, the look was taken at its end.
  s.sched.last_host_look_us = s.config.clock == clock_kind::real && until_us != look_only
                            ? std::max(s.sched.now_us, detail::host_elapsed_us())
                            : s.sched.now_us;
  if (!any_ready) return false;
  look_again();  // a device that hears of its waitables may have something to do now
  size_t begin = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    size_t end = ends[k];
    std::span<const watched> mine(list.data() + begin, end - begin);
    // Heard of at the time the host found them: after a wait, its end.
    if (std::any_of(mine.begin(), mine.end(), [](const watched& w) { return w.ready(); }))
      s.devices[k]->waitables_ready(mine, s.sched.last_host_look_us);
    begin = end;
  }
  return true;
}

// A look at every waitable a device wants heard while the program is busy, without waiting.
bool look_while_busy() {
  auto& s = m();
  lent_plan lent(s.sched.host_lists);
  plan_with_waitables(lent.p);
  if (all_none(lent.p.fds.busy_looks)) {
    s.sched.last_host_look_us = s.sched.now_us;  // nothing to look at until a device posts one
    return false;
  }
  return ask_host(lent.p.fds.busy_looks, lent.p.busy_look_ends, look_only);
}

}  // namespace

bool look_at_host(std::span<watched> list) { return !all_none(list) && the_host().look(list); }

namespace {

// The ending a device asked for, run once the device loop is done.
void end_if_asked() {
  auto& s = m();
  if (!s.ending) return;
  auto ending = std::move(s.ending);
  s.ending = nullptr;
  ending();
}

// A safe point, before an access to one of accessing's ports when that is not nullptr.
void safe_point_for(const device* accessing) {
  auto& s = m();
  detail::update_devices_for(accessing);
  // On the real clock, what a device wants heard while the program is busy is looked at as
  // often as it asks (not while a handler runs at an earlier time: what the host finds is news
  // of now).
  if (s.config.clock == clock_kind::real && !s.sched.replaying &&
      s.sched.now_us - s.sched.last_host_look_us >= s.sched.busy_look_every_us && look_while_busy())
    detail::update_devices();
  end_if_asked();
  for (auto& observer : s.sched.observers) observer(s.sched.now_us);
  detail::deliver_interrupts();
}

}  // namespace

void safe_point() { safe_point_for(nullptr); }

void idle() {
  detail::note_clock_read();
  detail::idle_point(true);
}

namespace detail {

namespace {

void wait_at_idle_point(bool until_tick) {
  auto& s = m();
  // Before a wait every device is brought up to date, whatever the calm says: a wait is long
  // next to the look. The wait itself looks at the waitables: one call to the host per idle
  // point.
  look_again();
  update_devices();
  end_if_asked();
  deliver_interrupts();
  // A handler that ran since the program was last handed back (at this safe point, at one on
  // the way here, or just now) may have brought what it waits for (a character in its ring):
  // it looks again before anything waits. A PC's busy loop would have seen it on its next pass.
  if (s.sched.handlers_run != s.sched.handlers_seen) return;
  for (auto& d : s.devices) d->before_idle(s.sched.now_us);
  // One plan: the first latest time (a tick nobody hears is no reason to wake a program that
  // waits for a key: the count is caught up when next looked at), the waitables to wait on,
  // and those worth a look first.
  lent_plan lent(s.sched.host_lists);
  planned_waitables& p = lent.p;
  plan_with_waitables(p);
  int64_t next = std::min(until_tick ? p.clock_moves_us : no_event, p.latest_us);
  // What has come already and spares a device a wake-up before then is taken first, and the
  // program goes on with it.
  for (size_t i = 0; i < p.fds.looks.size(); ++i)
    if (p.fds.look_after_us[i] > next) p.fds.looks[i].what = no_waitable;
  if (next > s.sched.now_us && ask_host(p.fds.looks, p.look_ends, look_only)) {
    safe_point();
    return;
  }
  if (s.config.clock == clock_kind::virtual_clock) {
    if (ask_host(p.fds.waits, p.wait_ends, look_only)) {
      safe_point();
      return;
    }
    // With nothing to come at all the clock still moves, a tick at a time, so that a program
    // waiting for ever is found stuck.
    if (next == no_event) next = p.clock_moves_us;
    if (next > s.sched.now_us) {
      look_again();  // the wait may end at a device's own deadline: every device looks
      update_devices_to(next);
      ++s.sched.waits;
    }
    if (s.sched.now_us - s.sched.last_activity_us > s.config.virtual_idle_limit_us && !input_to_come()) {
      s.sched.last_activity_us = s.sched.now_us;
      throw stuck("pc: nothing has happened for " +
                  std::to_string(s.config.virtual_idle_limit_us / 1000000) +
                  " virtual seconds and nothing more is scripted");
    }
  } else if (next > s.sched.now_us) {
    ask_host(p.fds.waits, p.wait_ends, next);  // no_event: until a waitable is ready
  }
  look_again();
  safe_point();
}

}  // namespace

void idle_point(bool until_tick) {
  wait_at_idle_point(until_tick);
  // What the handlers did so far is the program's to see now.
  auto& s = m();
  s.sched.handlers_seen = s.sched.handlers_run;
}

}  // namespace detail

// What is pending goes first; what falls due while the flag is clear waits for the enable, as
// on a PC, so the devices need no look here.
void disable() {
  detail::deliver_interrupts();
  m().interrupt_flag = false;
}

void enable() {
  m().interrupt_flag = true;
  safe_point();
}

bool interrupts_enabled() { return m().interrupt_flag; }
unsigned save_flags() { return m().interrupt_flag ? 1u : 0u; }

void restore_flags(unsigned flags) {
  m().interrupt_flag = flags != 0;
  safe_point();
}

namespace {

// The other devices have nothing due before the machine's calm ends; the one accessed is brought
// up to the moment, as its registers show what it has taken in since (and an interrupt that
// raises comes first, as on a PC).
void before_access(device& d) {
  d.advance(m().sched.now_us);
  detail::deliver_interrupts();
}

// What the access raised is delivered; what it set going may be due sooner than anything else,
// which the next safe point that is not another access to the same device looks at.
void after_access(device& d) {
  detail::note_touched(&d);
  m().sched.touched = &d;
  detail::deliver_interrupts();
}

}  // namespace

uint8_t inp(uint16_t port) {
  auto& s = m();
  device* d = s.ports[port & 0x3FF];
  safe_point_for(d);
  if (!d) {
    if (tracing()) trace_port(s.sched.now_us, true, port, 0xFF);
    return 0xFF;
  }
  before_access(*d);
  uint8_t v = d->io_read(port & 0x3FF);
  if (tracing()) trace_port(s.sched.now_us, true, port, v);
  after_access(*d);
  return v;
}

void outp(uint16_t port, uint8_t value) {
  auto& s = m();
  device* d = s.ports[port & 0x3FF];
  safe_point_for(d);
  if (tracing()) trace_port(s.sched.now_us, false, port, value);
  if (!d) return;
  before_access(*d);
  d->io_write(port & 0x3FF, value);
  after_access(*d);
}

device& attach(std::unique_ptr<device> d) {
  auto& s = m();
  s.sched.calm_until_us = 0;
  s.devices.push_back(std::move(d));
  return *s.devices.back();
}

void claim_ports(uint16_t first, uint16_t count, device* d) {
  for (unsigned p = first; p < unsigned(first) + count && p < 0x400; ++p) m().ports[p] = d;
}

void wipe_spent() {
  for (auto& p : m().parts)
    if (p) p->wipe_spent();
  for (auto& d : m().devices) d->wipe_spent();
}

void observe_safe_points(std::function<void(int64_t)> observer) { m().sched.observers.push_back(std::move(observer)); }

bool set_irq(int irq, int source, bool level) { return m().the_pic->set_line(irq, source, level); }

void call_interrupt(uint8_t number) {
  auto& s = m();
  bool flag = s.interrupt_flag;
  s.interrupt_flag = false;
  if (isr h = s.vectors[number]) h();
  s.interrupt_flag = flag;
}

void end_program(std::function<void()> ending) { m().ending = std::move(ending); }

void at_exit(std::function<void()> fn) { m().exit_handlers.push_back(std::move(fn)); }

namespace {
bool exiting_now = false;
}  // namespace

void run_exit_handlers() {
  if (!detail::has_state()) return;
  // Taken out of the machine first: a handler may power the machine off.
  auto handlers = std::move(m().exit_handlers);
  m().exit_handlers.clear();
  bool outer = exiting_now;
  exiting_now = true;
  while (!handlers.empty()) {
    auto fn = std::move(handlers.back());
    handlers.pop_back();
    fn();
  }
  exiting_now = outer;
}

bool exit_handlers_running() { return exiting_now; }

void set_exit_handler(std::function<void(int)> fn) { m().exit_handler = std::move(fn); }

}  // namespace pc
