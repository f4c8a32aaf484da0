// SPDX-License-Identifier: GPL-2.0-or-later
// The driver against a peer that writes flat out (a host program on a pty): the line brings
// no more than its speed allows, so XON/XOFF holds such a peer back without a loss and the
// overflow counter counts what a real line would overflow.
#include <memory>
#include <string>

#include "pc/uart.h"
#include "tests/serial/driver_fixture.h"
#include "tests/support/flooding_wire.h"

namespace {

class serial_flood_test : public test::driver_test {
 protected:
  std::shared_ptr<test::flooding_wire::shared> peer = std::make_shared<test::flooding_wire::shared>();
  pc::uart* uart = nullptr;

  void open(int32_t baud, char xon_xoff) {
    uart = &pc::attach_uart(0x3F8, 4, pc::uart_kind::u16550, std::make_unique<test::flooding_wire>(peer));
    select_port(1);
    ASSERT_EQ(install_com(), 1);
    open_com(baud, 'D', 'N', 1, xon_xoff);
    peer->started = true;
  }
};

std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('A' + i % 26);
  return s;
}

TEST_F(serial_flood_test, xon_xoff_holds_a_fast_peer_back_without_a_loss) {
  for (int32_t baud : {9600, 115200}) {
    SCOPED_TRACE(baud);
    fresh_machine();
    peer = std::make_shared<test::flooding_wire::shared>();
    peer->text = pattern(3 * ring_size);
    peer->honours_xoff = true;
    open(baud, 'E');
    // The program reads nothing until the driver has said XOFF, and a second more.
    run_until([] { return xoff_sent == 1; }, 60000);
    run_for_ms(1000);
    EXPECT_TRUE(peer->stopped);
    // The XOFF leaves within two characters; the FIFO passes characters on in groups of up to 16.
    EXPECT_LE(rx_count, 4097 + 16 + 2) << "the peer stopped as soon as the XOFF reached it";
    std::string got;
    run_until(
        [&] {
          for (int16_t c; (c = read_com()) >= 0;) got += char(c);
          return got.size() >= peer->text.size();
        },
        600000);
    EXPECT_TRUE(got == peer->text) << got.size() << " characters of " << peer->text.size();
    EXPECT_EQ(peer->sent, "\x13\x11");
    EXPECT_EQ(counters.rx_overflows, 0);
    EXPECT_EQ(counters.rx_overruns, 0);
  }
}

// Nobody reads and nothing holds the peer back: the ring fills at the line's rate, and what
// the line brings beyond it is counted, no more.
TEST_F(serial_flood_test, the_overflow_counter_counts_what_the_line_brought_beyond_the_ring) {
  open(9600, 'D');
  int64_t t0 = pc::now_us();
  run_for_ms(3000);
  // What the line brought is in the ring or still in the UART's FIFO, below its trigger level.
  EXPECT_NEAR(double(peer->taken), 2880, 2) << "3 s at 9600";
  EXPECT_EQ(rx_count + uart->rx_fifo_level(), int(peer->taken));
  EXPECT_EQ(counters.rx_overflows, 0);
  run_for_ms(7000);
  double brought = double(pc::now_us() - t0) / 1e6 * 960;
  EXPECT_NEAR(double(peer->taken), brought, 2);
  EXPECT_EQ(rx_count, ring_size);
  EXPECT_EQ(counters.rx_overflows, peer->taken - ring_size - size_t(uart->rx_fifo_level()));
  EXPECT_EQ(counters.rx_overruns, 0);
}

}  // namespace
