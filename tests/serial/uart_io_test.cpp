// SPDX-License-Identifier: GPL-2.0-or-later
// The driver on the emulated UART with a scripted peer: FIFO detection, transmit bursts,
// reception into the ring, full rings, XON/XOFF, the hardware handshake, line errors.
#include <memory>
#include <string>
#include <vector>

#include "pc/uart.h"
#include "tests/serial/alarm.h"
#include "tests/serial/driver_fixture.h"

namespace {

using test::driver_test;
using wire_state = test::scripted_wire::shared;

constexpr int64_t char_us_38400 = 261;  // 10 bits at 38400 baud, rounded up

class serial_uart_test : public driver_test {
 protected:
  std::shared_ptr<wire_state> wire = std::make_shared<wire_state>();
  pc::uart* uart = nullptr;

  void attach(pc::uart_kind kind = pc::uart_kind::u16550) {
    wire = std::make_shared<wire_state>();
    uart = &pc::attach_uart(0x3F8, 4, kind, std::make_unique<test::scripted_wire>(wire));
  }
  // COM1 on a fresh UART, opened as given.
  void open(pc::uart_kind kind, int32_t baud, char hs = 'D', char par = 'N', char xx = 'D') {
    attach(kind);
    select_port(1);
    ASSERT_EQ(install_com(), 1);
    open_com(baud, hs, par, 1, xx);
  }
  // The peer's modem lines as the UART will see them at the next safe point.
  // The UART samples the lines every 10 ms: by then the driver has seen the change.
  void set_lines(bool cts, bool dsr, bool dcd) {
    wire->lines = pc::modem_lines{cts, dsr, dcd, false};
    run_for_ms(10);
  }
  void write_all(const std::string& text) {
    for (char c : text) EXPECT_EQ(write_com(uint8_t(c)), 0);
  }
  std::string read_all() {
    std::string got;
    for (int16_t c; (c = read_com()) >= 0;) got += char(c);
    return got;
  }
  // Idles until the peer has nothing more to deliver and the UART's FIFO has been emptied.
  void settle() {
    run_until([&] { return wire->incoming.empty(); }, 600000);
    run_for_ms(20);
  }
  std::string sent() const { return wire->sent_text(); }
};

std::string pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('A' + i % 26);
  return s;
}

TEST_F(serial_uart_test, fifo_detection_by_uart_kind) {
  struct kind_case {
    pc::uart_kind kind;
    uint8_t burst;
  };
  for (const auto& c : {kind_case{pc::uart_kind::u16550, 16}, kind_case{pc::uart_kind::u16450, 1},
                        kind_case{pc::uart_kind::u8250, 1}}) {
    SCOPED_TRACE(int(c.kind));
    fresh_machine();
    open(c.kind, 4800);
    EXPECT_EQ(cur_port->burst, c.burst);
    EXPECT_EQ(wire->format, (pc::line_format{4800, 8, 'N', 1}));
    EXPECT_TRUE(wire->dtr);
    EXPECT_TRUE(wire->rts);
  }
}

TEST_F(serial_uart_test, transmit_bursts_follow_transmitter_empty) {
  for (auto kind : {pc::uart_kind::u16550, pc::uart_kind::u8250}) {
    SCOPED_TRACE(int(kind));
    fresh_machine();
    open(kind, 38400);
    const int burst = cur_port->burst;
    const std::string text = pattern(60);
    write_all(text);
    run_until([&] { return wire->sent_bytes.size() == text.size(); });
    EXPECT_EQ(sent(), text);
    // Back to back on the line: never a gap of more than one character time.
    for (size_t i = 1; i < wire->sent_bytes.size(); ++i)
      EXPECT_LE(wire->sent_bytes[i].at_us - wire->sent_bytes[i - 1].at_us, char_us_38400);
    // Data writes per interrupt: at most the burst, and full bursts while there is enough.
    std::vector<int> per_irq;
    for (const auto& line : trace_lines()) {
      if (line == "irq c") per_irq.push_back(0);
      if (line.rfind("out 3f8 ", 0) == 0 && !per_irq.empty()) ++per_irq.back();
    }
    int most = 0;
    for (int n : per_irq) {
      EXPECT_LE(n, burst);
      most = std::max(most, n);
    }
    EXPECT_EQ(most, burst);
    EXPECT_EQ(tx_count, 0);
  }
}

TEST_F(serial_uart_test, receive_ring_keeps_8192_and_counts_the_8193rd) {
  open(pc::uart_kind::u16550, 38400);
  std::string data;
  for (int i = 0; i < 8193; ++i) data += char((i * 7 + i / 256) & 0xFF);
  test::queue_bytes(*wire, pc::now_us() + 1000, data, char_us_38400);
  settle();
  EXPECT_EQ(rx_count, 8192);
  EXPECT_EQ(counters.rx_overflows, 1);
  EXPECT_EQ(input_count(), 8192u << 16 | 8192u);
  std::string got = read_all();
  EXPECT_EQ(got.size(), 8192u);
  EXPECT_TRUE(got == data.substr(0, 8192)) << "the stored characters come back in order";
  EXPECT_EQ(read_com(), -1);
  EXPECT_EQ(counters.rx_overruns, 0) << "the UART was never overrun";
}

TEST_F(serial_uart_test, full_transmit_ring_refuses_or_waits_for_room) {
  open(pc::uart_kind::u16550, 38400, 'M');
  ASSERT_EQ(lines_ready, 1);
  set_lines(false, true, true);  // CTS falls: the modem-status service holds transmission
  ASSERT_EQ(lines_ready, 0);
  const std::string text = pattern(8191);
  write_all(text);
  EXPECT_EQ(tx_count, 8191);
  EXPECT_EQ(output_room(), 8191u << 16);
  EXPECT_EQ(write_com('!'), -1) << "full, and nobody watches the carrier";
  EXPECT_EQ(tx_count, 8191);
  EXPECT_EQ(sent(), "");

  set_lines(true, true, true);
  run_until([&] { return tx_count == 0; });
  run_for_ms(5);
  EXPECT_EQ(sent(), text);

  // With the carrier watched, a full ring makes write_com wait until the handler made room.
  wire->sent_bytes.clear();
  ASSERT_EQ(watch_carrier(1), 1);
  set_lines(false, true, true);
  write_all(text);
  int64_t t0 = pc::now_us();
  test::attach_alarm().at(t0 + 1000000, [this] { wire->lines.cts = true; });
  EXPECT_EQ(write_com('!'), 0);
  EXPECT_GE(pc::now_us() - t0, 1000000);
  run_until([&] { return tx_count == 0; });
  run_for_ms(5);
  EXPECT_EQ(sent(), text + "!");
}

TEST_F(serial_uart_test, xon_xoff_thresholds_and_held_transmission) {
  open(pc::uart_kind::u16550, 38400, 'D', 'N', 'E');
  int64_t t0 = pc::now_us();
  test::queue_bytes(*wire, t0 + 1000, "\x13");
  run_until([] { return xoff_held == 1; });
  EXPECT_EQ(write_com('h'), -1) << "queued, but held by the peer's XOFF";
  for (char c : std::string("ello")) EXPECT_EQ(write_com(uint8_t(c)), -1);
  EXPECT_EQ(tx_count, 5);

  // Past 4096 held characters one XOFF goes out, ahead of the held ones.
  int rx_count_at_xoff = -1;
  wire->on_transmit = [&](uint8_t ch, int64_t) {
    if (ch == 0x13) rx_count_at_xoff = rx_count;
  };
  const std::string data = pattern(4200);
  test::queue_bytes(*wire, t0 + 10000, data, char_us_38400);
  settle();
  EXPECT_EQ(sent(), "\x13");
  // Seen when the XOFF has left the UART: the FIFO passes characters on in groups of up to 16.
  EXPECT_GE(rx_count_at_xoff, 4097);
  EXPECT_LE(rx_count_at_xoff, 4097 + 16);
  EXPECT_EQ(xoff_sent, 1);
  EXPECT_EQ(rx_count, 4200);

  // The peer's XON releases the held characters at once, without another write_com.
  test::queue_bytes(*wire, pc::now_us() + 1000, "\x11");
  settle();
  EXPECT_EQ(sent(), "\x13hello");
  EXPECT_EQ(xoff_held, 0);

  // Reading below 512 sends one XON.
  std::string got;
  while (rx_count >= 512) got += char(read_com());
  run_for_ms(5);
  EXPECT_EQ(sent(), "\x13hello\x11");
  EXPECT_EQ(xoff_sent, 0);
  got += read_all();
  run_for_ms(5);
  EXPECT_EQ(sent(), "\x13hello\x11") << "one XON only";
  EXPECT_EQ(got, data) << "XON and XOFF are not stored";
  EXPECT_EQ(priority_pending, 0);
  EXPECT_EQ(tx_count, 0);
}

TEST_F(serial_uart_test, xon_xoff_looks_at_seven_bits) {
  open(pc::uart_kind::u16550, 38400, 'D', 'N', 'E');
  test::queue_bytes(*wire, pc::now_us() + 1000, "\xE1\x93");
  settle();
  EXPECT_EQ(xoff_held, 1) << "0x93 is an XOFF with bit 7 set";
  EXPECT_EQ(read_all(), "a");
}

TEST_F(serial_uart_test, hardware_handshake_gives_up_on_cts_and_goes_on_direct) {
  attach();
  wire->lines = pc::modem_lines{false, true, true, false};
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  int64_t t0 = pc::now_us();
  open_com(4800, 'M', 'N', 1, 'D');
  int64_t waited_ms = (pc::now_us() - t0) / 1000;
  EXPECT_GE(waited_ms, 5900);
  EXPECT_LT(waited_ms, 6400);
  EXPECT_EQ(counters.cts_errors, 1);
  EXPECT_EQ(counters.dsr_errors, 0);
  EXPECT_EQ(handshake_mode(), 'D');
  write_all("hi");
  run_for_ms(10);
  EXPECT_EQ(sent(), "hi") << "CTS is no longer looked at";
}

TEST_F(serial_uart_test, hardware_handshake_holds_and_restarts_transmission) {
  open(pc::uart_kind::u16550, 38400, 'M');
  ASSERT_EQ(watch_carrier(1), 1);
  EXPECT_EQ(carrier_present(), 0) << "no carrier change seen since the line was opened";
  set_lines(true, true, false);
  EXPECT_EQ(carrier, 0);
  set_lines(true, true, true);
  EXPECT_EQ(carrier_present(), 1);

  set_lines(true, false, true);  // DSR falls
  write_all("abc");
  run_for_ms(10);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(tx_count, 3);
  set_lines(true, true, true);
  run_for_ms(10);
  EXPECT_EQ(sent(), "abc");
}

TEST_F(serial_uart_test, line_errors_are_counted_and_their_characters_kept) {
  open(pc::uart_kind::u16550, 38400);
  const uint8_t errs[] = {pc::rx_parity_error, pc::rx_framing_error, pc::rx_break, pc::rx_overrun,
                          pc::rx_parity_error | pc::rx_framing_error};
  // Once one apart and once back to back in the FIFO.
  for (int64_t spacing : {int64_t(20000), char_us_38400}) {
    SCOPED_TRACE(spacing);
    counters = {};
    int64_t t = pc::now_us() + 1000;
    for (uint8_t e : errs) {
      wire->incoming.push_back({t, pc::rx_char{uint8_t('a' + (e & 7)), e}});
      t += spacing;
    }
    settle();
    EXPECT_EQ(counters.parity_errors, 2);
    EXPECT_EQ(counters.framing_errors, 2);
    EXPECT_EQ(counters.breaks, 1);
    EXPECT_EQ(counters.rx_overruns, 1);
    EXPECT_EQ(read_all().size(), 5u) << "the characters are stored as delivered";
  }
}

TEST_F(serial_uart_test, priority_character_on_an_idle_transmitter_goes_once) {
  open(pc::uart_kind::u16550, 38400);
  send_priority(0x11);
  run_for_ms(10);
  EXPECT_EQ(sent(), "\x11");
  EXPECT_EQ(priority_pending, 0);
  EXPECT_EQ(tx_count, 0);
  write_all("ok");
  run_for_ms(10);
  EXPECT_EQ(sent(), "\x11ok");
  EXPECT_EQ(tx_count, 0);
}

TEST_F(serial_uart_test, read_before_install_and_on_empty_ring) {
  attach();
  EXPECT_EQ(read_com(), -2);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  open_com(4800, 'D', 'N', 1, 'D');
  EXPECT_EQ(read_com(), -1);
}

}  // namespace
