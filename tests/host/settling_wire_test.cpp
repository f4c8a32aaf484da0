// SPDX-License-Identifier: GPL-2.0-or-later
// A format reaches a device or server only once the program has finished writing it: the
// burst of register writes a driver sets its line up with gives the far end one format, the
// one meant, and always before the line's next character or line change. On the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/settling_wire.h"
#include "pc/uart.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace pc;

constexpr uint16_t com1 = 0x3F8;

// The far end: what it is given, each with the machine time it came at.
struct heard {
  std::string what;
  int64_t at_us;
  bool operator==(const heard&) const = default;
};
void PrintTo(const heard& h, std::ostream* os) { *os << "{\"" << h.what << "\", " << h.at_us << "}"; }

class recording_wire final : public peer_wire {
 public:
  explicit recording_wire(std::vector<heard>* log) : log_(log) {}
  std::string name() const override { return "recorder"; }
  void set(const line_setting& setting) override {
    if (const auto* f = std::get_if<line_format>(&setting))
      note(std::to_string(f->baud) + " " + std::to_string(f->data_bits) + f->parity + std::to_string(f->stop_bits));
    if (const auto* c = std::get_if<line_control>(&setting))
      note(std::string(c->dtr ? "DTR" : "dtr") + (c->rts ? " RTS" : " rts"));
    if (const auto* b = std::get_if<line_break>(&setting)) note(b->on ? "break on" : "break off");
  }
  void transmit(uint8_t ch, int64_t) override { note(std::string("sent ") + char(ch)); }
  bool receive(rx_char&, int64_t) override { return false; }

 private:
  void note(const std::string& what) { log_->push_back({what, now_us()}); }
  std::vector<heard>* log_;
};

// A device whose only job is to be the next event, so that the clock stops at an exact time.
struct alarm_clock : device {
  int64_t at = no_event;
  void plan(agenda& a) const override { a.at(at); }
};

class settling_wire_test : public test::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    alarm = &attach_device(std::make_unique<alarm_clock>());
    attach_uart(com1, 4, uart_kind::u16550, std::make_unique<host::settling_wire>(std::make_unique<recording_wire>(&log)));
    out(uart_mcr, 0);  // the UART's first access; what the wire was told at power-on is forgotten
    run_for_ms(1);
    log.clear();
  }
  static void out(uint16_t reg, uint8_t v) { outp(uint16_t(com1 + reg), v); }
  // As a driver sets its line up: the latch opened, the divisor, the latch closed again with
  // the line control found (00 on a fresh UART: 5 data bits), then the one it wants.
  static void program(uint16_t divisor, uint8_t found, uint8_t lcr) {
    out(uart_lcr, uint8_t(found | uart_lcr_dlab));
    out(uart_dll, uint8_t(divisor));
    out(uart_dlm, uint8_t(divisor >> 8));
    out(uart_lcr, found);
    out(uart_lcr, lcr);
  }
  void run_to(int64_t t_us) {
    alarm->at = t_us;
    while (now_us() < t_us) idle();
    alarm->at = no_event;
  }
  alarm_clock* alarm = nullptr;
  std::vector<heard> log;
};

constexpr uint8_t lcr_8n1 = 0x03, lcr_7e1 = 0x1A;

TEST_F(settling_wire_test, a_burst_of_writes_gives_one_format_once_it_has_settled) {
  program(12, 0x00, lcr_8n1);
  const int64_t t0 = now_us();
  run_to(t0 + host::settling_wire::settle_us - 1);
  EXPECT_EQ(log, std::vector<heard>{}) << "still settling";
  run_to(t0 + 30000);
  EXPECT_EQ(log, (std::vector<heard>{{"9600 8N1", t0 + host::settling_wire::settle_us}}))
      << "the passing 5 data bits never went";

  // A later change, on its own, goes as well.
  program(24, lcr_8n1, lcr_7e1);
  const int64_t t1 = now_us();
  run_for_ms(20);
  EXPECT_EQ(log, (std::vector<heard>{{"9600 8N1", t0 + host::settling_wire::settle_us},
                                     {"4800 7E1", t1 + host::settling_wire::settle_us}}));
}

TEST_F(settling_wire_test, the_format_goes_before_the_next_thing_the_line_does) {
  struct step_case {
    const char* what;
    void (*then)();
    std::string after;  // what the far end hears next, right behind the format
  };
  const step_case cases[] = {
      {"DTR and RTS up", [] { out(uart_mcr, 0x0B); }, "DTR RTS"},
      {"a break", [] { out(uart_lcr, lcr_8n1 | 0x40); }, "break on"},
      {"a character", [] { out(uart_thr, 'A'); }, "sent A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    program(12, 0x00, lcr_8n1);
    const int64_t t = now_us();
    c.then();
    run_to(t + 5000);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].what, "9600 8N1");
    EXPECT_EQ(log[1].what, c.after);
    EXPECT_EQ(log[0].at_us, log[1].at_us) << "given together, the format first";
    EXPECT_LT(log[1].at_us - log[0].at_us, host::settling_wire::settle_us);
    // Back as it was for the next case: the line quiet, the format some other.
    out(uart_lcr, 0x00);
    out(uart_mcr, 0x00);
    run_for_ms(20);
  }
}

}  // namespace
