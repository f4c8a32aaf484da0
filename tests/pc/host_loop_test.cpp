// SPDX-License-Identifier: GPL-2.0-or-later
// The machine on a host of the test's own: a scripted clock and wait with no descriptors at
// all, as another operating system's loop would be. The machine reads the time and waits only
// through it, and a program that never idles still hears its line.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pc/host_line.h"
#include "pc/host_loop.h"
#include "pc/power.h"
#include "pc/uart.h"
#include "pc/wire.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr uint16_t base = 0x3F8;
constexpr int irq = 4;
constexpr intptr_t line_id = 7;  // the host's name for the line; no descriptor behind it

// What the host's side of the line holds: characters that reach it at host times, and those
// the wire has read from it.
struct host_side {
  std::deque<std::pair<int64_t, uint8_t>> arriving;  // host time (ns), character
  std::deque<uint8_t> read;
  int64_t clock_ns = 0;
  bool has_arrived() const { return !arriving.empty() && arriving.front().first <= clock_ns; }
};

// The host: its clock moves tick_ns at every read (a program at work uses time) and jumps at a
// wait, to its end or to the next character's arrival, whichever is first.
class scripted_host final : public pc::host_loop {
 public:
  explicit scripted_host(host_side& side, int64_t tick_ns) : side_(side), tick_ns_(tick_ns) {}

  int64_t now_ns() override { return side_.clock_ns += tick_ns_; }

  bool wait(std::span<pc::watched> list, int64_t until_ns) override {
    ++waits;
    if (!tell(list)) {
      int64_t next = watches_line(list) && !side_.arriving.empty() ? side_.arriving.front().first : forever;
      int64_t end = std::min(next, until_ns);
      if (end == forever) throw std::logic_error("the machine waits for ever on a scripted host");
      side_.clock_ns = std::max(side_.clock_ns, end);
    }
    return tell(list);
  }

  bool look(std::span<pc::watched> list) override {
    ++looks;
    return tell(list);
  }

  int waits = 0, looks = 0;

 private:
  static bool watches_line(std::span<const pc::watched> list) {
    for (const pc::watched& w : list)
      if (w.what.id == line_id) return true;
    return false;
  }
  bool tell(std::span<pc::watched> list) const {
    bool any = false;
    for (pc::watched& w : list) {
      w.readable = w.what.id == line_id && side_.has_arrived();
      w.hung_up = false;
      any = any || w.readable;
    }
    return any;
  }

  host_side& side_;
  int64_t tick_ns_;
};

// A host peer over the scripted line: readable when the host says so, read into a buffer.
class scripted_host_wire final : public pc::peer_wire {
 public:
  explicit scripted_host_wire(host_side& side) : side_(side) {}
  std::string name() const override { return "scripted host line"; }
  void transmit(uint8_t ch, int64_t now_us) override { (void)ch; (void)now_us; }
  bool receive(pc::rx_char& out, int64_t now_us) override {
    (void)now_us;
    if (side_.read.empty()) return false;
    out = {side_.read.front(), 0};
    side_.read.pop_front();
    return true;
  }
  void readable(int64_t now_us) override {
    (void)now_us;
    while (side_.has_arrived()) {
      side_.read.push_back(side_.arriving.front().second);
      side_.arriving.pop_front();
    }
  }
  pc::wire_outlook outlook() const override {
    pc::wire_outlook o;
    o.buffered = side_.read.size();
    o.watch = pc::waitable{line_id};
    return o;
  }

 private:
  host_side& side_;
};

class host_loop_test : public ::testing::Test {
 protected:
  void power_on(int64_t tick_ns) {
    host = std::make_unique<scripted_host>(side, tick_ns);
    pc::machine_config c;
    c.clock = pc::clock_kind::real;
    c.host = host.get();
    c.calendar_start_s = test::test_calendar_start;
    pc::power_on(c);
    pc::attach_uart(base, irq, pc::uart_kind::u16550, std::make_unique<scripted_host_wire>(side));
    pc::outp(base + pc::uart_lcr, pc::uart_lcr_dlab);
    pc::outp(base + pc::uart_dll, 1);  // 115200 bit/s
    pc::outp(base + pc::uart_dlm, 0);
    pc::outp(base + pc::uart_lcr, 0x03);
  }
  void TearDown() override { pc::power_off(); }
  bool byte_there() { return (pc::inp(base + pc::uart_lsr) & pc::uart_lsr_dr) != 0; }

  host_side side;
  std::unique_ptr<scripted_host> host;
};

// The program waits for its line at an idle point: the machine sleeps through the host's wait
// until the character reaches the host, and its clock is the host's.
TEST_F(host_loop_test, a_host_of_its_own_clocks_the_machine_and_wakes_it_for_its_line) {
  power_on(1000);
  side.arriving.push_back({2000000000, 'x'});
  const int64_t start_ns = side.clock_ns;
  while (!byte_there()) {
    ASSERT_LT(pc::now_us(), 3000000) << "the character never came";
    pc::idle();
  }
  EXPECT_EQ(pc::inp(base + pc::uart_rbr), 'x');
  EXPECT_GE(pc::now_us(), 2000000 - start_ns / 1000) << "the machine's clock is the host's";
  EXPECT_LT(pc::now_us(), 2000000 + 1000) << "heard within a character time of its arrival";
  EXPECT_GT(host->waits, 0);
  EXPECT_EQ(pc::idle_waits(), host->waits) << "every idle wait was the host's";
}

// The program polls the line status and never idles: the host line asks to be looked at while
// the program is busy, so the character is heard within that look's interval, without a wait.
TEST_F(host_loop_test, a_program_that_never_idles_hears_its_line) {
  power_on(1000);  // every safe point reads the clock once: a microsecond each
  const int64_t arrives_us = pc::now_us() + 10000;
  side.arriving.push_back({side.clock_ns + 10000 * 1000, 'y'});
  bool seen = false;
  for (int i = 0; i < 200000 && !seen; ++i) seen = byte_there();
  ASSERT_TRUE(seen) << "a busy program never heard its line";
  EXPECT_EQ(pc::inp(base + pc::uart_rbr), 'y');
  EXPECT_LE(pc::now_us(), arrives_us + pc::host_line::busy_look_us + 200) << "within a look's interval and a character";
  EXPECT_EQ(host->waits, 0) << "the program never idled";
  EXPECT_GT(host->looks, 0);
}

}  // namespace
