// SPDX-License-Identifier: GPL-2.0-or-later
// The station behind an emulated 16550 on a virtual-clock machine, talked to as the console
// talks to it: a byte, 360 ms, its echo; then the reply collected until the line is quiet.
#include <gtest/gtest.h>

#include <string>

#include "pc/uart.h"
#include "stationsim/sim_wire.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace pc;

constexpr uint16_t com1 = 0x3F8;
constexpr uint16_t divisor_4800 = 24, divisor_9600 = 12;  // of 115200
constexpr uint8_t lcr_8n1 = 0x03;

class station_uart : public test::machine_test {
 protected:
  void attach(uint16_t divisor, const std::string& options = "") {
    std::string error;
    auto w = stationsim::make_wire(options, error);
    ASSERT_NE(w, nullptr) << error;
    station = static_cast<stationsim::sim_wire*>(w.get());
    attach_uart(com1, 4, uart_kind::u16550, std::move(w));
    outp(com1 + uart_lcr, uart_lcr_dlab);
    outp(com1 + uart_dll, uint8_t(divisor));
    outp(com1 + uart_dlm, 0);
    outp(com1 + uart_lcr, lcr_8n1);
  }
  int read_one() {
    if (!(inp(com1 + uart_lsr) & uart_lsr_dr)) return -1;
    return inp(com1 + uart_rbr);
  }
  bool send_echoed(const std::string& cmd) {
    for (char c : cmd) {
      while (!(inp(com1 + uart_lsr) & uart_lsr_thre)) idle();
      outp(com1 + uart_thr, uint8_t(c));
      run_for_ms(360);
      if (read_one() != uint8_t(c)) return false;
    }
    return true;
  }
  std::string collect(int64_t total_ms) {
    std::string got;
    int64_t end = now_us() + total_ms * 1000;
    while (now_us() < end) {
      for (int c; (c = read_one()) >= 0;) got += char(c);
      idle();
    }
    return got;
  }
  stationsim::sim_wire* station = nullptr;
};

TEST_F(station_uart, unlock_set_a_level_and_read_the_report) {
  attach(divisor_4800);
  ASSERT_TRUE(send_echoed("AT123456\r"));
  EXPECT_EQ(collect(3000), "\r\nOk\r\n");
  ASSERT_TRUE(send_echoed("ATS25=12 \n\r"));
  EXPECT_EQ(collect(3000), "\r\nOk\r\n");
  ASSERT_TRUE(send_echoed("AT\\S\n\r"));
  std::string report = collect(3000);
  EXPECT_TRUE(report.starts_with("\r\nMODEL................:RS-100\r\n")) << report;
  EXPECT_NE(report.find("LEVEL TRANSMIT.......:12\r\n"), std::string::npos);
  EXPECT_NE(report.find("PASSWORD.............:OPEN\r\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\r\n\r\nOk\r\n"));
  EXPECT_EQ(station->station().state().live.level_transmit, 12);
}

TEST_F(station_uart, the_reset_probe_and_the_report_after_the_restart) {
  attach(divisor_4800);
  ASSERT_TRUE(send_echoed("ATZ1     \n\r"));
  int64_t cr_echoed = now_us();
  run_for_ms(60);
  std::string report = collect(2600);
  EXPECT_TRUE(report.starts_with("\r\nMODEL")) << report;
  EXPECT_TRUE(report.ends_with("0 0 0 0 0 0 0 0\r\n")) << "no result word after a restart";
  EXPECT_EQ(report.find("Ok"), std::string::npos);
  EXPECT_GT(now_us() - cr_echoed, 1000 * 1000);
}

TEST_F(station_uart, a_uart_at_another_speed_gets_no_echo) {
  attach(divisor_9600);
  EXPECT_FALSE(send_echoed("AT\\S\n\r"));
  EXPECT_EQ(collect(3000).find("Ok"), std::string::npos);
}

TEST_F(station_uart, a_silent_station) {
  attach(divisor_4800, "silence-after=1");
  ASSERT_TRUE(send_echoed("AT\r"));
  EXPECT_EQ(collect(1000), "\r\nOk\r\n");
  EXPECT_FALSE(send_echoed("AT\r"));
}

}  // namespace
