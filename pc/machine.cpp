#include "pc/machine.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "pc/bios.h"
#include "pc/internal.h"
#include "pc/trace.h"

namespace pc {
namespace detail {

namespace {
std::unique_ptr<machine_state> state;

int64_t host_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

machine_state& m() {
  if (!state) throw std::logic_error("pc: the machine is not powered on");
  return *state;
}

bool has_state() { return state != nullptr; }
void make_state() { state = std::make_unique<machine_state>(); }
void drop_state() { state.reset(); }
int64_t host_now_ns() { return host_monotonic_ns(); }

namespace {

void run_devices_at(int64_t t) {
  auto& s = m();
  s.now_us = t;
  run_timer(t);
  keyboard_advance();
  for (auto& d : s.devices) d->advance(t);
}

// The earliest time after the machine's own at which a device (or a tick somebody hears) has
// something to do.
int64_t next_step_us() {
  auto& s = m();
  int64_t next = timer_hooked() ? next_tick_time() : no_event;
  for (auto& d : s.devices) next = std::min(next, d->next_event_us());
  return next;
}

struct replay_scope {
  replay_scope() { m().replaying = true; }
  ~replay_scope() {
    if (has_state()) m().replaying = false;
  }
};

}  // namespace

// Bring every device and the timer up to the current machine time. What fell due since the
// last look happens at its own time, with its interrupts delivered then, as if the machine had
// been called back for each: a machine that comes back late (a deferred wake-up, a busy host)
// runs the handlers in the order and at the times a PC would have.
void update_devices() {
  auto& s = m();
  int64_t target = s.now_us;
  if (s.config.clock == clock_kind::real && !s.replaying)
    target = std::max(target, (host_monotonic_ns() - s.host_start_ns) / 1000);
  update_devices_to(target);
}

void update_devices_to(int64_t target) {
  auto& s = m();
  if (target > s.now_us && !s.replaying && s.interrupt_flag && !s.delivering) {
    replay_scope replay;
    for (;;) {
      int64_t t = next_step_us();
      if (t <= s.now_us || t >= target) break;
      run_devices_at(t);
      deliver_interrupts();
    }
  }
  run_devices_at(std::max(s.now_us, target));
}

void deliver_interrupts() {
  auto& s = m();
  while (s.interrupt_flag && s.the_pic) {
    int vector = s.the_pic->deliverable();
    if (vector < 0) return;
    s.the_pic->acknowledge();
    if (tracing()) trace_event("irq", unsigned(vector));
    s.interrupt_flag = false;
    ++s.delivering;
    isr handler = s.vectors[vector];
    if (handler) handler();
    --s.delivering;
    s.interrupt_flag = true;
  }
}

}  // namespace detail

using detail::m;

namespace {
constexpr int64_t fd_check_interval_us = 500;  // a machine that never idles still hears its wires
constexpr int64_t max_wait_us = 1000000;
}  // namespace

void power_on(const machine_config& config) {
  if (detail::has_state()) power_off();
  detail::make_state();
  auto& s = m();
  s.config = config;
  s.host_start_ns = detail::host_now_ns();
  if (config.calendar_start_s >= 0) {
    s.calendar_start_s = config.calendar_start_s;
  } else {
    time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    s.calendar_start_s = int64_t(t) + local.tm_gmtoff;
  }
  auto the_pic = std::make_unique<pic>();
  s.the_pic = the_pic.get();
  claim_ports(0x20, 2, s.the_pic);
  s.devices.push_back(std::move(the_pic));
  detail::init_bios_data();
  detail::install_bios_vectors();
  if (!config.trace_path.empty()) trace_open(config.trace_path);
}

void power_off() {
  if (!detail::has_state()) return;
  trace_close();
  detail::drop_state();
}

bool powered() { return detail::has_state(); }
const machine_config& config() { return m().config; }
int64_t now_us() { return m().now_us; }
bool virtual_clock() { return m().config.clock == clock_kind::virtual_clock; }
void note_activity() { m().last_activity_us = m().now_us; }
int64_t idle_waits() { return m().waits; }

namespace {

// One poll over every device's descriptors, waiting up to wait_us (0: just look; no_event: until
// one has events); the devices whose descriptors had events hear of it. True when any had.
bool poll_devices(int64_t wait_us) {
  auto& s = m();
  std::vector<pollfd> fds;
  std::vector<size_t> ends;  // where each device's entries end
  ends.reserve(s.devices.size());
  for (auto& d : s.devices) {
    d->watch_fds(fds);
    ends.push_back(fds.size());
  }
  int n;
  if (wait_us == 0) {
    if (fds.empty()) return false;
    n = ::poll(fds.data(), fds.size(), 0);
  } else {
    timespec ts{time_t(wait_us / 1000000), long((wait_us % 1000000) * 1000)};
    n = ::ppoll(fds.data(), fds.size(), wait_us == no_event ? nullptr : &ts, nullptr);
    ++s.waits;
  }
  // After a wait, the look was taken at its end.
  s.last_fd_check_us = s.config.clock == clock_kind::real && wait_us > 0
                           ? std::max(s.now_us, (detail::host_now_ns() - s.host_start_ns) / 1000)
                           : s.now_us;
  if (n <= 0) return false;
  // The list may grow while a device hears of its events; the entries were taken before.
  size_t count = ends.size(), begin = 0;
  for (size_t k = 0; k < count; ++k) {
    size_t end = ends[k];
    bool any = false;
    for (size_t i = begin; i < end; ++i) any = any || fds[i].revents != 0;
    if (any) s.devices[k]->fds_ready(std::span<const pollfd>(fds.data() + begin, end - begin), s.now_us);
    begin = end;
  }
  return true;
}

}  // namespace

void safe_point() {
  auto& s = m();
  detail::update_devices();
  // On the real clock, host descriptors are looked at now and then even when never idle (not
  // while a handler runs at an earlier time: what poll finds is news of now).
  if (s.config.clock == clock_kind::real && !s.replaying && s.now_us - s.last_fd_check_us >= fd_check_interval_us &&
      poll_devices(0))
    detail::update_devices();
  detail::deliver_interrupts();
}

namespace {

bool anything_to_come() {
  auto& s = m();
  if (!s.on_demand_keys.empty() || !s.timed_keys.empty()) return true;
  for (auto& d : s.devices)
    if (d->has_pending_input()) return true;
  return false;
}

}  // namespace

void idle() { detail::idle_point(true); }

namespace detail {

void idle_point(bool until_tick) {
  auto& s = m();
  // The wait's own poll looks at the descriptors: one poll per idle point.
  update_devices();
  deliver_interrupts();
  // A tick nobody hears is no reason to wake a program that waits for a key: the count is
  // caught up when next looked at.
  int64_t next = until_tick || timer_hooked() ? next_tick_time() : no_event;
  for (auto& d : s.devices) {
    next = std::min(next, d->wake_us());
    next = std::min(next, d->before_idle(s.now_us));
  }
  next = std::min(next, next_timed_key());
  if (s.config.clock == clock_kind::virtual_clock) {
    if (poll_devices(0)) {
      safe_point();
      return;
    }
    // With nothing to come at all the clock still moves, a tick at a time, so that a program
    // waiting for ever is found stuck.
    if (next == no_event) next = next_tick_time();
    if (next > s.now_us) {
      update_devices_to(next);
      ++s.waits;
    }
    if (s.now_us - s.last_activity_us > s.config.virtual_idle_limit_us && !anything_to_come()) {
      s.last_activity_us = s.now_us;
      throw stuck("pc: nothing has happened for " +
                  std::to_string(s.config.virtual_idle_limit_us / 1000000) +
                  " virtual seconds and nothing more is scripted");
    }
  } else if (next == no_event) {
    poll_devices(no_event);
  } else if (next > s.now_us) {
    poll_devices(std::min<int64_t>(next - s.now_us, max_wait_us));
  }
  safe_point();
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

uint8_t inp(uint16_t port) {
  auto& s = m();
  safe_point();
  device* d = s.ports[port & 0x3FF];
  uint8_t v = d ? d->io_read(port & 0x3FF) : 0xFF;
  if (tracing()) trace_port(true, port, v);
  // The devices are up to date since the look before; what the access raised is delivered.
  detail::deliver_interrupts();
  return v;
}

void outp(uint16_t port, uint8_t value) {
  auto& s = m();
  safe_point();
  if (tracing()) trace_port(false, port, value);
  if (device* d = s.ports[port & 0x3FF]) d->io_write(port & 0x3FF, value);
  detail::deliver_interrupts();
}

device& attach(std::unique_ptr<device> d) {
  auto& s = m();
  s.devices.push_back(std::move(d));
  return *s.devices.back();
}

void claim_ports(uint16_t first, uint16_t count, device* d) {
  for (unsigned p = first; p < unsigned(first) + count && p < 0x400; ++p) m().ports[p] = d;
}

void set_irq(int irq, int source, bool level) { m().the_pic->set_line(irq, source, level); }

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
