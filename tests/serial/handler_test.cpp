// SPDX-License-Identifier: GPL-2.0-or-later
// The interrupt handler's dispatch and services, driven through IRQ 4 on a recording bus.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/pic.h"
#include "tests/serial/driver_fixture.h"

namespace {

using test::bus_access;
using test::driver_test;
using test::in;
using test::out;
using test::port_access;

class serial_handler_test : public driver_test {
 protected:
  // An interrupt whose identification reads give causes, then "nothing pending".
  static void interrupt(test::recording_bus& bus, std::initializer_list<uint8_t> causes) {
    bus.script(2, causes);
    bus.raise_irq();
    pc::safe_point();
  }
  // The register accesses between the handler's first identification read and its exit.
  static std::vector<bus_access> since(const test::recording_bus& bus, size_t mark) {
    return std::vector<bus_access>(bus.log.begin() + long(mark), bus.log.end());
  }
};

TEST_F(serial_handler_test, line_status_service_counts_every_error_bit) {
  auto& bus = open_com1();
  bus.script(5, {0x02 | 0x10, 0x1E, 0x04, 0x60});
  interrupt(bus, {0x06, 0x06, 0x06, 0x06});
  EXPECT_EQ(counters.rx_overruns, 2);
  EXPECT_EQ(counters.breaks, 2);
  EXPECT_EQ(counters.parity_errors, 2);
  EXPECT_EQ(counters.framing_errors, 1);
  EXPECT_EQ(counters.rx_overflows, 0);
  EXPECT_EQ(counters.tx_errors, 0);
  EXPECT_EQ(pc::machine_pic().isr(), 0) << "acknowledged";
}

TEST_F(serial_handler_test, exit_acknowledges_with_interrupt_enable_off_and_on) {
  auto& bus = open_com1();
  interrupt(bus, {0x06});
  auto trace = port_trace();
  const std::vector<port_access> tail = {in(0x3FA, 0x06), in(0x3FD, 0x60), in(0x3FA, 0x01),
                                         in(0x3F9, 0x0D), out(0x3F9, 0x00), out(0x20, 0x64),
                                         out(0x3F9, 0x0D)};
  ASSERT_GE(trace.size(), tail.size());
  EXPECT_EQ(std::vector<port_access>(trace.end() - long(tail.size()), trace.end()), tail);
}

TEST_F(serial_handler_test, com2_acknowledges_irq_3_with_its_own_command) {
  auto& bus = attach_bus(0x2F8, 3);
  select_port(2);
  ASSERT_EQ(install_com(), 1);
  open_com(9600, 'D', 'N', 1, 'D');
  EXPECT_EQ(pc::machine_pic().imr() & 0x08, 0) << "IRQ 3 unmasked";
  interrupt(bus, {0x06});
  auto trace = port_trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], out(0x20, 0x63));
}

TEST_F(serial_handler_test, causes_without_a_service_are_read_past) {
  auto& bus = open_com1();
  size_t mark = bus.log.size();
  interrupt(bus, {0x08, 0x0A, 0x0E});
  EXPECT_EQ(since(bus, mark), (std::vector<bus_access>{{true, 2, 0x08},
                                                       {true, 2, 0x0A},
                                                       {true, 2, 0x0E},
                                                       {true, 2, 0x01},
                                                       {true, 1, 0x0D},
                                                       {false, 1, 0x00},
                                                       {false, 1, 0x0D}}));
}

TEST_F(serial_handler_test, modem_status_service_tracks_lines_and_carrier) {
  auto& bus = open_com1('M');  // CTS and DSR high at open
  ASSERT_EQ(lines_ready, 1);
  struct modem_case {
    uint8_t msr;
    uint8_t lines_ready, carrier;
  };
  const modem_case cases[] = {
      {0x88, 0, 1},  // DCD came up, CTS and DSR low
      {0x80, 0, 1},
      {0x30, 1, 1},  // no DCD change: carrier kept
      {0x38, 1, 0},  // DCD went down
      {0x10, 0, 0},  // CTS alone is not enough
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.msr));
    bus.script(6, {c.msr});
    size_t mark = bus.log.size();
    interrupt(bus, {0x00});
    EXPECT_EQ(lines_ready, c.lines_ready);
    EXPECT_EQ(carrier, c.carrier);
    auto accesses = since(bus, mark);
    ASSERT_GE(accesses.size(), 3u);
    EXPECT_EQ(accesses[2], (bus_access{false, 1, 0x0F})) << "a waiting transmission may start";
  }
  // Without a hardware handshake the lines are always ready and DCD is not looked at.
  open_com(4800, 'D', 'N', 1, 'D');
  bus.script(6, {0x08});
  interrupt(bus, {0x00});
  EXPECT_EQ(lines_ready, 1);
  EXPECT_EQ(carrier, 0);
}

TEST_F(serial_handler_test, receive_service_empties_the_uart_on_data_and_time_out) {
  auto& bus = open_com1();
  for (uint8_t cause : {uint8_t(0x04), uint8_t(0x0C)}) {
    SCOPED_TRACE(int(cause));
    bus.script(5, {0x61, 0x61, 0x61, 0x60});
    bus.script(0, {'a', 0xE1, 'c'});
    interrupt(bus, {cause});
    EXPECT_EQ(rx_count, 3);
    EXPECT_EQ(input_count() & 0xFFFF, 3u);
    EXPECT_EQ(read_com(), 'a');
    EXPECT_EQ(read_com(), 0xE1) << "parity 'N' delivers all 8 bits";
    EXPECT_EQ(read_com(), 'c');
    EXPECT_EQ(read_com(), -1);
  }
}

TEST_F(serial_handler_test, parity_letters_other_than_n_clear_bit_7_on_reading) {
  auto& bus = open_com1('D', 'E', 1, 'D');
  bus.script(5, {0x61, 0x61, 0x60});
  bus.script(0, {0xE1, 0x41});
  interrupt(bus, {0x04});
  EXPECT_EQ(rx_buf[0], 0xE1) << "stored as received";
  EXPECT_EQ(read_com(), 0x61);
  EXPECT_EQ(read_com(), 0x41);
}

TEST_F(serial_handler_test, transmit_starts_at_once_and_follows_in_bursts) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo);
    fresh_machine();
    auto& bus = attach_bus(0x3F8, 4, fifo);
    select_port(1);
    ASSERT_EQ(install_com(), 1);
    open_com(4800, 'D', 'N', 1, 'D');
    const int burst = fifo ? 16 : 1;
    size_t mark = bus.log.size();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(write_com(uint8_t('A' + i)), 0);
    // The first character goes straight to the UART; later ones find the transmitter busy.
    auto first = since(bus, mark);
    first.resize(3);
    EXPECT_EQ(first, (std::vector<bus_access>{{true, 1, 0x0D}, {false, 0, 'A'}, {false, 1, 0x0F}}));
    EXPECT_EQ(tx_count, 19);
    std::string sent = "A";
    for (int left = 19; left > 0; left -= burst) {
      size_t before = bus.writes_to(0).size();
      interrupt(bus, {0x02});
      auto data = bus.writes_to(0);
      EXPECT_EQ(data.size() - before, size_t(std::min(burst, left)));
      sent.append(data.begin() + long(before), data.end());
    }
    EXPECT_EQ(sent, "ABCDEFGHIJKLMNOPQRST");
    // Nothing left: the transmitter-empty interrupt goes off.
    mark = bus.log.size();
    interrupt(bus, {0x02});
    EXPECT_EQ(since(bus, mark)[1], (bus_access{false, 1, 0x0D}));
    EXPECT_EQ(tx_count, 0);
  }
}

TEST_F(serial_handler_test, transmission_waits_for_the_lines_and_the_peer) {
  auto& bus = open_com1('M');
  bus.script(6, {0x00});
  interrupt(bus, {0x00});  // CTS and DSR fall
  ASSERT_EQ(lines_ready, 0);
  size_t mark = bus.log.size();
  // The modem-status service left transmitter-empty on: the next such interrupt turns it off.
  interrupt(bus, {0x02});
  EXPECT_EQ(since(bus, mark)[1], (bus_access{false, 1, 0x0D}));
  size_t data_writes = bus.writes_to(0).size();
  EXPECT_EQ(write_com('x'), 0);
  EXPECT_EQ(write_com('y'), 0);
  EXPECT_EQ(bus.writes_to(0).size(), data_writes) << "held while the lines are down";
  EXPECT_EQ(tx_count, 2);

  bus.script(6, {0x30});
  interrupt(bus, {0x00, 0x02});  // lines up, then the transmitter-empty interrupt it enabled
  auto data = bus.writes_to(0);
  EXPECT_EQ(std::string(data.end() - 2, data.end()), "xy");
  EXPECT_EQ(tx_count, 0);
}

TEST_F(serial_handler_test, clearing_output_drops_a_waiting_priority_character) {
  auto& bus = open_com1('M');
  bus.script(6, {0x00});
  interrupt(bus, {0x00, 0x02});  // lines down; transmitter-empty off
  send_priority(0x13);
  EXPECT_EQ(priority_pending, 1);
  EXPECT_EQ(tx_count, 1);
  clear_output();
  EXPECT_EQ(priority_pending, 0);
  size_t data_writes = bus.writes_to(0).size();
  bus.script(6, {0x30});
  interrupt(bus, {0x00, 0x02});
  EXPECT_EQ(bus.writes_to(0).size(), data_writes) << "nothing left to send";
  EXPECT_EQ(tx_count, 0);
}

TEST_F(serial_handler_test, priority_character_on_a_full_ring_replaces_the_head) {
  auto& bus = open_com1('D', 'N', 1, 'E');
  EXPECT_EQ(write_com('a'), 0);  // goes to the UART; the transmitter stays busy
  for (int i = 0; i < 8191; ++i) ASSERT_EQ(write_com('b'), 0);
  EXPECT_EQ(write_com('c'), -1);
  send_priority('Z');  // takes the last slot
  EXPECT_EQ(tx_count, 8192);
  EXPECT_EQ(priority_pending, 1);

  // 4097 received characters make the handler queue an XOFF: no room is left for it.
  for (int i = 0; i < 4097; ++i) {
    bus.script(5, {0x61});
    bus.script(0, {'r'});
  }
  interrupt(bus, {0x04});
  EXPECT_EQ(rx_count, 4097);
  EXPECT_EQ(xoff_sent, 1);
  EXPECT_EQ(counters.tx_overflows, 1);
  EXPECT_EQ(tx_count, 8192);

  interrupt(bus, {0x02});
  auto data = bus.writes_to(0);
  EXPECT_EQ(data.back(), 0x13) << "the XOFF went out in place of the lost head";
  EXPECT_EQ(std::count(data.begin(), data.end(), 'Z'), 0);
  EXPECT_EQ(priority_pending, 0);
  EXPECT_EQ(tx_count, 8191);
}

}  // namespace
