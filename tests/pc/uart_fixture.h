// SPDX-License-Identifier: GPL-2.0-or-later
// The UART model's test fixture: a virtual-clock machine with UARTs on scripted wires that can
// pass for host wires (a descriptor, a buffer), and an alarm to stop the clock at a given time.
#pragma once

#include <unistd.h>

#include <deque>
#include <memory>
#include <vector>

#include "pc/dos.h"
#include "pc/pic.h"
#include "pc/uart.h"
#include "tests/support/machine_fixture.h"

namespace uart_fixture {

using namespace pc;

constexpr uint16_t com1 = 0x3F8, com3 = 0x3E8;
constexpr uint8_t irq4_vector = 0x0C;
constexpr uint8_t irq4_bit = 0x10;

// A device whose only job is to be the next event, so that a test stops the virtual clock at
// an exact time instead of at whatever comes next.
struct alarm_clock : device {
  int64_t at = no_event;
  void plan(agenda& a) const override { a.at(at); }
};

// The scripted peer, also keeping every format it is given and offering a descriptor; with a
// descriptor it is a host peer, which says nothing of when its bytes come.
struct probe {
  std::vector<line_format> formats;
  int fd = -1;
  int reads = 0;  // how often the wire heard that its descriptor is readable
  int modem_queries = 0;
  bool lines_fixed = false;
};
class probe_wire : public test::scripted_wire {
 public:
  probe_wire(std::shared_ptr<shared> s, probe* p) : scripted_wire(s), shared_(s.get()), p_(p) {}
  void set(const line_setting& setting) override {
    if (const auto* f = std::get_if<line_format>(&setting)) p_->formats.push_back(*f);
    scripted_wire::set(setting);
  }
  modem_lines modem() override {
    ++p_->modem_queries;
    return scripted_wire::modem();
  }
  void readable(int64_t) override {
    char buf[64];
    ++p_->reads;
    [[maybe_unused]] ssize_t n = read(p_->fd, buf, sizeof buf);
  }
  wire_outlook outlook() const override {
    wire_outlook o = scripted_wire::outlook();
    o.watch = waitable{p_->fd};
    o.modem_fixed = p_->lines_fixed;
    if (p_->fd >= 0) o.next_char_us = no_event;
    // As a host wire with a buffer: what is queued for now is what the last read brought.
    o.buffered = 0;
    for (const auto& [at, ch] : shared_->incoming) o.buffered += at <= now_us() ? 1 : 0;
    return o;
  }

 private:
  shared* shared_;
  probe* p_;
};

class uart_test : public test::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    alarm = &attach_device(std::make_unique<alarm_clock>());
  }
  uart& make(uart_kind kind, uint16_t base = com1, int irq = 4) {
    auto& p = peers.emplace_back(std::make_shared<test::scripted_wire::shared>());
    u = &attach_uart(base, irq, kind, std::make_unique<probe_wire>(p, &probes.emplace_back()));
    peer = p.get();
    return *u;
  }
  uint8_t in(uint16_t reg) { return inp(uint16_t(u->base() + reg)); }
  void out(uint16_t reg, uint8_t v) { outp(uint16_t(u->base() + reg), v); }
  void program(uint16_t divisor, uint8_t lcr) {
    out(uart_lcr, uart_lcr_dlab);
    out(uart_dll, uint8_t(divisor & 0xFF));
    out(uart_dlm, uint8_t(divisor >> 8));
    out(uart_lcr, lcr);
  }
  void run_to(int64_t t_us) {
    alarm->at = t_us;
    while (now_us() < t_us) idle();
    alarm->at = no_event;
  }
  void queue(uint8_t ch, uint8_t errors = 0) {
    peer->incoming.push_back({now_us(), rx_char{ch, errors}});
    look_again();
  }
  // The peer sends a byte and the clock runs until the line has brought it (one character
  // time after the last), or at once when the UART has no room for it.
  void arrive(uint8_t ch, uint8_t errors = 0) {
    queue(ch, errors);
    safe_point();
    int room = (u->registers().iir & uart_iir_fifo) ? uart_fifo_size : 1;
    run_until([&] { return peer->incoming.empty() || u->rx_fifo_level() == room; });
  }
  void set_lines_now(uint8_t msr) {
    peer->lines = {bool(msr & uart_msr_cts), bool(msr & uart_msr_dsr), bool(msr & uart_msr_dcd),
                   bool(msr & uart_msr_ri)};
  }
  // The lines change; the program sees them within the 10 ms the UART samples them in.
  void set_lines(uint8_t msr) {
    peer->lines = {bool(msr & uart_msr_cts), bool(msr & uart_msr_dsr), bool(msr & uart_msr_dcd),
                   bool(msr & uart_msr_ri)};
    run_for_ms(10);
  }

  // What the UART asks of the machine's scheduler now: the earliest time it shows something, the
  // latest an idle machine may come back, and the descriptors it has a wait end on.
  struct asked {
    int64_t earliest_us, latest_us;
    std::vector<pc::watched> waits;
  };
  asked ask() const {
    agenda::waitables fds;
    agenda a(plan_for::sleep_for_time, &fds);
    u->plan(a);
    return {a.earliest_us(), a.latest_us(), fds.waits};
  }
  bool watched(int fd) const {
    auto w = ask().waits;
    return w.size() == 1 && w[0].what == waitable{fd};
  }
  // Whether its descriptor is worth a look before a wait that lasts until until_us.
  bool looked_at_before(int64_t until_us) const {
    agenda::waitables fds;
    agenda a(plan_for::sleep_for_time, &fds);
    u->plan(a);
    for (int64_t after : fds.look_after_us)
      if (after <= until_us) return true;
    return false;
  }

  alarm_clock* alarm = nullptr;
  uart* u = nullptr;
  test::scripted_wire::shared* peer = nullptr;
  std::deque<std::shared_ptr<test::scripted_wire::shared>> peers;
  std::deque<probe> probes;
};

}  // namespace uart_fixture
