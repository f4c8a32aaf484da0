// SPDX-License-Identifier: GPL-2.0-or-later
// Port control: finding and hooking the port, the register sequences of open and release, the
// divisor and format tables, the handshake wait.
#include <string>
#include <vector>

#include "pc/pic.h"
#include "tests/serial/alarm.h"
#include "tests/serial/driver_fixture.h"

namespace {

using test::driver_test;
using test::in;
using test::out;
using test::port_access;

void previous_irq4_handler() {}

class serial_port_test : public driver_test {};

TEST_F(serial_port_test, bios_data_area_decides_which_ports_exist) {
  struct bios_case {
    std::array<uint16_t, 4> words;
    int16_t com;
    int16_t result;
    uint16_t base;
  };
  const bios_case cases[] = {
      {{0x3F8, 0x2F8, 0, 0}, 1, 1, 0x3F8},
      {{0x3F8, 0x2F8, 0, 0}, 2, 1, 0x2F8},
      {{0x3F8, 0x2F8, 0, 0}, 3, 0, 0},
      {{0x3F8, 0x2F8, 0, 0}, 4, 0, 0},
      // A 0 word means the default address, which must be listed in some slot.
      {{0x2F8, 0, 0, 0}, 2, 1, 0x2F8},
      {{0x2F8, 0, 0, 0}, 1, 1, 0x2F8},
      {{0x3F8, 0x2F8, 0, 0x3E8}, 3, 1, 0x3E8},
      {{0, 0, 0, 0}, 1, 0, 0},
      {{0x3F8, 0x2E0, 0, 0}, 2, 1, 0x2E0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.com) + " with words " + std::to_string(c.words[0]) + "," +
                 std::to_string(c.words[1]) + "," + std::to_string(c.words[3]));
    fresh_machine();
    list_ports(c.words);
    const uint8_t int_no = c.com % 2 ? 0x0C : 0x0B;
    pc::isr before = pc::dos_get_vector(int_no);
    select_port(c.com);
    EXPECT_EQ(install_com(), c.result);
    EXPECT_EQ(pc::captured_stdout(), "") << "an absent port fails silently";
    EXPECT_EQ(hooked, c.result);
    if (c.result) {
      for (int k = 0; k < 7; ++k) EXPECT_EQ(cur_port->io[k], c.base + k);
      EXPECT_EQ(pc::dos_get_vector(int_no), cur_port->entry);
      EXPECT_NE(cur_port->entry, nullptr);
    } else {
      EXPECT_EQ(pc::dos_get_vector(int_no), before);
    }
  }
}

TEST_F(serial_port_test, records_have_their_own_entry_points) {
  select_port(3);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(port_table[i].entry, port_table[j].entry);
  EXPECT_EQ(cur_port, &port_table[2]);
  EXPECT_EQ(entry_saved, 1);
  struct record {
    uint8_t int_no, pic_off, pic_on, eoi;
  };
  const record expected[4] = {{0x0C, 0x10, 0xEF, 0x64}, {0x0B, 0x08, 0xF7, 0x63},
                              {0x0C, 0x10, 0xEF, 0x64}, {0x0B, 0x08, 0xF7, 0x63}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(port_table[i].number, i + 1);
    EXPECT_EQ(port_table[i].int_no, expected[i].int_no);
    EXPECT_EQ(port_table[i].pic_off, expected[i].pic_off);
    EXPECT_EQ(port_table[i].pic_on, expected[i].pic_on);
    EXPECT_EQ(port_table[i].eoi, expected[i].eoi);
  }
}

TEST_F(serial_port_test, buffers_are_allocated_once_and_kept_across_hooks) {
  pc::dos_set_vector(0x0C, previous_irq4_handler);
  attach_bus(0x3F8, 4);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  uint8_t* rx = rx_buf;
  uint8_t* tx = tx_buf;
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(buffers_pending, 0);

  pc::fail_allocations_after(0);  // any allocation now would fail and print
  EXPECT_EQ(install_com(), 1) << "a second install_com allocates nothing";

  drop_dtr();
  disable_port();
  unhook_port();
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(pc::dos_get_vector(0x0C), previous_irq4_handler) << "the vector is put back exactly";

  select_port(1);
  EXPECT_EQ(install_com(), 1);
  EXPECT_EQ(rx_buf, rx);
  EXPECT_EQ(tx_buf, tx);
  EXPECT_EQ(pc::dos_get_vector(0x0C), port_table[0].entry);
  unhook_port();
  EXPECT_EQ(pc::dos_get_vector(0x0C), previous_irq4_handler);
  EXPECT_EQ(pc::captured_stdout(), "");
}

TEST_F(serial_port_test, no_memory_for_the_buffers_is_reported_and_tried_again) {
  attach_bus(0x3F8, 4);
  pc::isr before = pc::dos_get_vector(0x0C);
  select_port(1);
  for (int successes : {0, 1}) {  // the first or the second allocation fails
    SCOPED_TRACE(successes);
    pc::clear_captured_stdout();
    pc::fail_allocations_after(successes);
    EXPECT_EQ(install_com(), 0);
    EXPECT_EQ(pc::captured_stdout(), "install_com: no memory for internal buffers\n");
    EXPECT_EQ(buffers_pending, 1);
    EXPECT_EQ(hooked, 0);
    EXPECT_EQ(pc::dos_get_vector(0x0C), before);
  }
  pc::fail_allocations_after(-1);
  EXPECT_EQ(install_com(), 1);
  EXPECT_EQ(buffers_pending, 0);
}

TEST_F(serial_port_test, fifo_test_sets_the_burst) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo);
    fresh_machine();
    auto& bus = attach_bus(0x3F8, 4, fifo);
    select_port(1);
    ASSERT_EQ(install_com(), 1);
    EXPECT_EQ(cur_port->burst, fifo ? 16 : 1);
    EXPECT_EQ(bus.log, (std::vector<test::bus_access>{
                           {false, 2, 0xC7}, {true, 2, uint8_t(fifo ? 0xC1 : 0x01)}, {false, 2, 0x00}}))
        << "the UART's interrupts stay off until the line is opened";
  }
}

TEST_F(serial_port_test, open_com_for_the_station_programs_the_exact_sequence) {
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  int64_t t0 = pc::now_us();
  open_com(4800, 'D', 'N', 1, 'D');
  EXPECT_EQ(pc::now_us(), t0) << "no wait";
  EXPECT_EQ(pc::captured_stdout(), "");
  EXPECT_EQ(bus.divisor, 24);
  EXPECT_EQ(bus.standing(3), 0x03);
  EXPECT_EQ(bus.writes_to(2).back(), 0xC7);
  EXPECT_EQ(bus.standing(1), 0x0D);
  EXPECT_EQ(bus.standing(4), 0x0B);
  EXPECT_EQ(lines_ready, 1);
  EXPECT_EQ(handshake_mode(), 'D');

  const std::vector<port_access> expected = {
      // install_com: the FIFO test
      out(0x3FA, 0xC7), in(0x3FA, 0xC1), out(0x3FA, 0x00),
      // open_com: DTR off, modem status deltas, FIFOs off, stale causes read away
      in(0x3FC, 0x00), out(0x3FC, 0x00), in(0x3FE, 0xB0), out(0x3FE, 0x30), in(0x3FE, 0xB0),
      out(0x3FA, 0x00), in(0x3FD, 0x60), in(0x3F8, 0x00), in(0x3FE, 0xB0),
      // divisor 24 through the latch, then the format
      in(0x3FB, 0x00), out(0x3FB, 0x80), out(0x3F8, 0x18), out(0x3F9, 0x00), out(0x3FB, 0x00),
      out(0x3FB, 0x03), out(0x3FA, 0xC7),
      // IRQ 4 unmasked at the 8259, the UART's interrupts on
      in(0x21, 0xB8), out(0x21, 0xA8), out(0x3F9, 0x0D),
      // raise_dtr: DTR, RTS and OUT2
      out(0x3FC, 0x0B)};
  EXPECT_EQ(port_trace(), expected);
}

TEST_F(serial_port_test, divisor_and_messages_by_speed) {
  const std::string range = "open_com: baud value out of range 300..115200";
  const std::string not_in_set = "open_com: baud value out of possible port baud set";
  struct speed_case {
    int32_t baud;
    uint16_t divisor;
    std::string printed;
  };
  const speed_case cases[] = {
      {110, 1047, range + not_in_set},
      {300, 384, ""},
      {600, 192, ""},
      {1200, 96, ""},
      {2400, 48, ""},
      {4800, 24, ""},
      {9600, 12, ""},
      {19200, 6, ""},
      {38400, 3, ""},
      {57600, 2, "open_com: 57600 baud is impossible for this driver"},
      {115200, 2, "open_com: 115200 baud is impossible for this driver"},  // 49664 in 16 bits
      {14400, 8, not_in_set},
      {299, 385, range + not_in_set},
      {200000, 33, range + not_in_set},  // 3392 in 16 bits
      {-4800, 1, range + not_in_set},    // 60736 in 16 bits
      // No 16-bit divisor exists for 0 and 1: the slowest one there is.
      {0, 0xFFFF, range + not_in_set},
      {1, 0xFFFF, range + not_in_set},
      {65536, 0xFFFF, not_in_set},
      {65537, 0xFFFF, not_in_set},
  };
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    pc::clear_captured_stdout();
    bus.divisor = 0;
    open_com(c.baud, 'D', 'N', 1, 'D');
    EXPECT_EQ(bus.divisor, c.divisor);
    EXPECT_EQ(speed, uint16_t(c.baud));
    EXPECT_EQ(pc::captured_stdout(), c.printed);
  }
}

TEST_F(serial_port_test, parity_and_stop_bit_letters_set_line_control) {
  struct format_case {
    char parity;
    int16_t stops;
    uint8_t lcr;
  };
  const format_case cases[] = {
      {'N', 1, 0x03}, {'N', 2, 0x07}, {'O', 1, 0x0A}, {'E', 1, 0x1A}, {'M', 1, 0x2A},
      {'S', 1, 0x3A}, {'E', 2, 0x1E}, {'S', 3, 0x3E}, {'X', 1, 0x03}, {'e', 1, 0x03},
      {'N', 0, 0x03}, {'O', 4, 0x0A},
  };
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.parity) + std::to_string(c.stops));
    open_com(9600, 'D', c.parity, c.stops, 'D');
    EXPECT_EQ(bus.standing(3), c.lcr);
    EXPECT_EQ(parity, c.parity);
    EXPECT_EQ(stop_bits, c.stops);
  }
}

TEST_F(serial_port_test, handshake_wait_gives_up_after_six_pauses) {
  struct lines_case {
    uint8_t msr;
    uint16_t dsr_errors, cts_errors;
  };
  for (const auto& c : {lines_case{0x20, 0, 1}, lines_case{0x10, 1, 0}, lines_case{0x00, 1, 1}}) {
    SCOPED_TRACE(int(c.msr));
    fresh_machine();
    auto& bus = attach_bus(0x3F8, 4);
    bus.answer(6, c.msr);
    select_port(1);
    ASSERT_EQ(install_com(), 1);
    int64_t t0 = pc::now_us();
    open_com(4800, 'M', 'N', 1, 'D');
    int64_t waited_ms = (pc::now_us() - t0) / 1000;
    // Six pauses of 18 ticks; five would end before 5.3 s, seven not before 6.9 s.
    EXPECT_GE(waited_ms, 5900);
    EXPECT_LT(waited_ms, 6400);
    EXPECT_EQ(counters.dsr_errors, c.dsr_errors);
    EXPECT_EQ(counters.cts_errors, c.cts_errors);
    EXPECT_EQ(handshake_mode(), 'D') << "the line goes on without hardware handshake";
    EXPECT_EQ(lines_ready, 1);
  }
}

TEST_F(serial_port_test, handshake_lines_up_at_open_or_during_the_wait) {
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  int64_t t0 = pc::now_us();
  open_com(4800, 'M', 'N', 1, 'D');  // the bus answers CTS and DSR high
  EXPECT_EQ(pc::now_us(), t0);
  EXPECT_EQ(handshake_mode(), 'M');

  // CTS low at open; a modem-status interrupt reports CTS and DSR high 2.5 s later.
  bus.answer(6, 0x20);
  test::attach_alarm().at(pc::now_us() + 2500000, [&bus] {
    bus.answer(6, 0x31);
    bus.script(2, {0x00});
    bus.raise_irq();
  });
  open_com(4800, 'M', 'N', 1, 'D');
  int64_t waited_ms = (pc::now_us() - t0) / 1000;
  EXPECT_GE(waited_ms, 2900) << "the third pause runs to its end";
  EXPECT_LT(waited_ms, 3300);
  EXPECT_EQ(handshake_mode(), 'M');
  EXPECT_EQ(counters.cts_errors, 0);
  EXPECT_EQ(counters.dsr_errors, 0);
}

TEST_F(serial_port_test, release_sequence_and_the_vector_put_back) {
  open_com1();
  pc::isr saved = cur_port->saved_handler;
  EXPECT_EQ(drop_dtr(), 0x0B);
  EXPECT_EQ(carrier_watch, 0);
  disable_port();
  EXPECT_EQ(hooked, 1) << "disabled, still hooked";
  unhook_port();
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(pc::dos_get_vector(0x0C), saved);
  EXPECT_EQ(pc::machine_pic().imr() & 0x10, 0x10) << "IRQ 4 masked again";

  auto trace = port_trace();
  const std::vector<port_access> release = {
      in(0x3FC, 0x0B), out(0x3FC, 0x08),                                      // drop_dtr
      out(0x3F9, 0x00), out(0x3FA, 0x00), out(0x3FC, 0x00), in(0x21, 0xA8), out(0x21, 0xB8)};
  ASSERT_GE(trace.size(), release.size());
  EXPECT_EQ(std::vector<port_access>(trace.end() - long(release.size()), trace.end()), release);
}

TEST_F(serial_port_test, operations_on_an_unhooked_port_touch_no_register) {
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  EXPECT_EQ(drop_dtr(), 0);
  disable_port();
  clear_input();
  clear_output();
  EXPECT_EQ(watch_carrier(1), 1);
  send_break();
  EXPECT_EQ(carrier_present(), 0);
  EXPECT_EQ(handshake_mode(), 0);
  EXPECT_EQ(modem_status(), 0);
  EXPECT_EQ(input_count(), 8192u << 16);
  EXPECT_EQ(output_room(), 8191u << 16);
  EXPECT_EQ(read_com(), -2);
  EXPECT_EQ(write_com('x'), -1);
  send_priority(0x13);
  open_com(4800, 'D', 'N', 1, 'D');  // prints nothing, programs nothing
  EXPECT_TRUE(bus.log.empty());
  EXPECT_EQ(lines_ready, 1) << "raise_dtr on an unhooked port";
  EXPECT_EQ(handshake, 'D');
}

TEST_F(serial_port_test, counts_room_and_mode_of_an_open_line) {
  auto& bus = open_com1('M');
  EXPECT_EQ(input_count(), 8192u << 16);
  EXPECT_EQ(output_room(), 8191u << 16 | 8191u);
  EXPECT_EQ(handshake_mode(), 'M');
  bus.answer(6, 0x5A);
  EXPECT_EQ(modem_status(), 0x5A);
  EXPECT_EQ(line_counters(), &counters);

  // The carrier is watched only with a hardware handshake.
  EXPECT_EQ(watch_carrier(1), 1);
  EXPECT_EQ(carrier_watch, 1);
  carrier = 1;
  EXPECT_EQ(carrier_present(), 1);
  EXPECT_EQ(watch_carrier(0), 1);
  EXPECT_EQ(carrier_present(), 0);
  open_com(4800, 'D', 'N', 1, 'D');
  EXPECT_EQ(watch_carrier(1), 1);
  EXPECT_EQ(carrier_watch, 0);
}

TEST_F(serial_port_test, send_break_holds_line_control_bit_6_for_four_ticks) {
  auto& bus = open_com1();
  bus.log.clear();
  int64_t t0 = pc::now_us();
  send_break();
  int64_t held_ms = (pc::now_us() - t0) / 1000;
  EXPECT_GE(held_ms, 210);
  EXPECT_LT(held_ms, 290);
  EXPECT_EQ(bus.writes_to(3), (std::vector<uint8_t>{0x43, 0x03}));
}

TEST_F(serial_port_test, reset_line_drops_and_raises_dtr_and_purges_input) {
  auto& bus = open_com1();
  rx_count = 5;
  rx_in = 5;
  bus.log.clear();
  reset_line();
  EXPECT_EQ(bus.writes_to(4), (std::vector<uint8_t>{0x08, 0x0B}));
  EXPECT_EQ(pc::captured_stdout(), "<<PURGE INPUT>>\r\n");
  EXPECT_EQ(rx_count, 0);
  EXPECT_EQ(rx_in, 0);
  EXPECT_EQ(rx_out, 0);
}

}  // namespace
