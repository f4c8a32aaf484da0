// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a line by name and closing it with the statistics report.
#include <string>

#include "serial/line.h"
#include "tests/serial/driver_fixture.h"

namespace {

using test::driver_test;

class serial_line_test : public driver_test {};

const std::string zero_report =
    "Receive buffer overflows:  0   \n"
    "Transmit buffer overflows: 0   \n"
    "Receive overruns: 0   \n"
    "Break characters: 0   \n"
    "Framing errors:   0   \n"
    "Parity errors:    0   \n"
    "Transmit errors:  0   \n"
    "DSR errors:       0   \n"
    "CTS errors:       0   \n"
    "closeline: done.\n";

TEST_F(serial_line_test, closeline_without_an_open_line_does_nothing) {
  attach_bus(0x3F8, 4);
  closeline();
  select_port(1);
  ASSERT_EQ(install_com(), 1);
  closeline();  // hooked by install_com, but not opened by openline
  EXPECT_EQ(pc::captured_stdout(), "");
  EXPECT_EQ(hooked, 1);
}

TEST_F(serial_line_test, openline_then_closeline_prints_the_counters_in_order) {
  auto& bus = attach_bus(0x3F8, 4);
  pc::isr before = pc::dos_get_vector(0x0C);
  ASSERT_EQ(openline("COM1", "9600"), 0);
  EXPECT_EQ(pc::captured_stdout(), "\r\n<<< Open line COM1, 9600 baud >>>\r\n");
  EXPECT_EQ(port_active, 1);
  EXPECT_EQ(handshake_mode(), 'M');
  EXPECT_EQ(bus.divisor, 12);
  EXPECT_EQ(bus.standing(3), 0x03);

  counters = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // distinct values show the order of the lines
  pc::clear_captured_stdout();
  closeline();
  EXPECT_EQ(pc::captured_stdout(),
            "<<PURGE INPUT>>\r\n"
            "Receive buffer overflows:  1   \n"
            "Transmit buffer overflows: 9   \n"
            "Receive overruns: 2   \n"
            "Break characters: 3   \n"
            "Framing errors:   4   \n"
            "Parity errors:    5   \n"
            "Transmit errors:  6   \n"
            "DSR errors:       7   \n"
            "CTS errors:       8   \n"
            "closeline: done.\n");
  EXPECT_EQ(port_active, 0);
  EXPECT_EQ(entry_saved, 0);
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(pc::dos_get_vector(0x0C), before);
  EXPECT_EQ(bus.standing(1), 0x00) << "UART interrupts off";
  EXPECT_EQ(bus.standing(4), 0x00);
  EXPECT_NE(rx_buf, nullptr) << "the rings stay allocated";

  pc::clear_captured_stdout();
  closeline();
  EXPECT_EQ(pc::captured_stdout(), "") << "closed once";
}

TEST_F(serial_line_test, openline_refuses_names_that_give_no_port) {
  attach_bus(0x3F8, 4);
  for (const char* name : {"COM0", "COM5", "COM-1", "COM", "com1", "LPT1", "", "COM99999999999", "COM3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(openline(name, "4800"), -1);
    EXPECT_EQ(port_active, 0);
    EXPECT_EQ(hooked, 0);
  }
  EXPECT_EQ(openline(nullptr, "4800"), -1);
  EXPECT_EQ(openline("COM1", nullptr), -1);
  EXPECT_EQ(pc::captured_stdout(), "");
}

TEST_F(serial_line_test, a_second_openline_closes_the_first) {
  attach_bus(0x3F8, 4);
  attach_bus(0x2F8, 3);
  ASSERT_EQ(openline("COM1", "4800"), 0);
  pc::clear_captured_stdout();
  ASSERT_EQ(openline("COM2", "2400"), 0);
  EXPECT_EQ(pc::captured_stdout(),
            "<<PURGE INPUT>>\r\n" + zero_report + "\r\n<<< Open line COM2, 2400 baud >>>\r\n");
  EXPECT_EQ(cur_port->number, 2);
  EXPECT_EQ(pc::dos_get_vector(0x0B), port_table[1].entry);
  EXPECT_NE(pc::dos_get_vector(0x0C), port_table[0].entry);
}

TEST_F(serial_line_test, line_direct_and_speed_text) {
  auto& bus = attach_bus(0x3F8, 4);
  bus.answer(6, 0x00);  // no CTS or DSR: only a direct line goes on without waiting
  line_direct = 1;
  int64_t t0 = pc::now_us();
  ASSERT_EQ(openline("COM1", "abc"), 0);
  EXPECT_EQ(pc::now_us(), t0);
  EXPECT_EQ(handshake_mode(), 'D');
  EXPECT_EQ(pc::captured_stdout(),
            "open_com: baud value out of range 300..115200"
            "open_com: baud value out of possible port baud set"
            "\r\n<<< Open line COM1, abc baud >>>\r\n");
  EXPECT_EQ(speed, 0);
}

TEST_F(serial_line_test, handshake_wait_errors_show_in_the_report) {
  auto& bus = attach_bus(0x3F8, 4);
  bus.answer(6, 0x20);  // DSR high, CTS low
  ASSERT_EQ(openline("COM1", "4800"), 0);
  EXPECT_EQ(handshake_mode(), 'D');
  pc::clear_captured_stdout();
  closeline();
  std::string report = pc::captured_stdout();
  EXPECT_NE(report.find("DSR errors:       0   \nCTS errors:       1   \n"), std::string::npos) << report;
}

}  // namespace
