// SPDX-License-Identifier: GPL-2.0-or-later
// The programs and the RFC 2217 wire through ser2net's Telnet accepter with Com Port
// Control, serving a pty the test holds: the UART's speed reaches the device's termios, every
// byte value crosses both ways unchanged. Also what a user is told when a raw tcp: port is asked
// for a change it cannot carry. (The console through it: ser2net_journey_test.)
#include <poll.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/rfc2217_wire.h"
#include "host/waitable_fd.h"
#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;

constexpr const char* key_alt_p = "\x1b" "p";

speed_t speed_of(const test::far_end& device) {
  termios t = device.settings();
  return cfgetospeed(&t);
}

// Alt-P with a new format, shown on the status line.
::testing::AssertionResult change_format(session& t, const std::string& typed, const std::string& shown) {
  t.keys(key_alt_p);
  if (auto r = t.wait_text("Enter parameters"); !r) return r;
  t.keys(typed + "\r");
  return t.wait("the status line shows " + shown, [&] { return cells(t.pty(), 24, 65, 7) == shown; }, 5000);
}

::testing::AssertionResult device_speed(session& t, const test::far_end& device, speed_t want) {
  return t.wait("the device's speed", [&] { return speed_of(device) == want; }, 5000);
}

TEST(ser2net_rfc2217_journey, terms_format_reaches_the_device) {
  test::far_end device(raw_at(B1200));
  ser2net server(device.path(), ser2net::accepter::rfc2217);
  ASSERT_TRUE(server.ok()) << server.problem();
  session t(faults::in_pty("term", "rfc2217:127.0.0.1:" + std::to_string(server.port())), {"Invalid parameters"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  ASSERT_TRUE(device_speed(t, device, B4800)) << "term's own 4800N81 at the start";

  ASSERT_TRUE(change_format(t, "9600e71", "9600E71"));
  EXPECT_TRUE(device_speed(t, device, B9600));
  // A Linux pty keeps 8 data bits without parity whatever it is asked; stop bits it keeps.
  EXPECT_FALSE(device.settings().c_cflag & CSTOPB);
  ASSERT_TRUE(change_format(t, "4800n82", "4800N82"));
  EXPECT_TRUE(device_speed(t, device, B4800));
  EXPECT_TRUE(t.wait("two stop bits", [&] { return (device.settings().c_cflag & CSTOPB) != 0; }, 5000));

  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  // ser2net took every format, and answered each line change with the value asked for.
  const std::string& out = t.pty().raw_output();
  EXPECT_EQ(out.find("the remote port took"), std::string::npos) << out.substr(std::min(out.size(), out.find("the remote port took")));
  EXPECT_EQ(t.notices(), std::set<std::string>{});
}

TEST(ser2net_rfc2217_journey, a_raw_tcp_port_says_once_what_it_cannot_carry) {
  test::far_end device(raw_at(B4800));
  ser2net server(device.path());
  ASSERT_TRUE(server.ok()) << server.problem();
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  session t(faults::in_pty("term", "tcp:" + target), {"Invalid parameters"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  ASSERT_TRUE(change_format(t, "9600e71", "9600E71"));
  ASSERT_TRUE(change_format(t, "2400n81", "2400N81"));
  EXPECT_EQ(speed_of(device), B4800) << "the server's own setting stays";
  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  const std::string& out = t.pty().raw_output();
  const std::string told = "tcp:" + target + ": a raw TCP port cannot carry";
  size_t at = out.find(told);
  ASSERT_NE(at, std::string::npos) << "told once the user's terminal is back";
  EXPECT_EQ(out.find(told, at + 1), std::string::npos) << "and only once";
  EXPECT_NE(out.find("an RFC 2217 listener (such as ser2net's telnet(rfc2217) accepter), mapped as rfc2217:HOST:PORT",
                     at),
            std::string::npos)
      << "with the kind of mapping that would carry it";
  EXPECT_EQ(out.find("rfc2217:" + target), std::string::npos) << "not this raw port: it speaks no Telnet";
}

TEST(ser2net_rfc2217_journey, a_raw_tcp_mapping_on_an_rfc2217_listener_is_told_to_use_it) {
  test::far_end device(raw_at(B4800));
  ser2net server(device.path(), ser2net::accepter::rfc2217);
  ASSERT_TRUE(server.ok()) << server.problem();
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  session t(faults::in_pty("term", "tcp:" + target), {"Invalid parameters"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  t.pty().pump(500);  // ser2net's Telnet greeting comes in
  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  const std::string& out = t.pty().raw_output();
  EXPECT_NE(out.find("tcp:" + target + ": the server speaks Telnet on this port"), std::string::npos) << out;
  EXPECT_NE(out.find("map it as rfc2217:" + target + " instead"), std::string::npos);
}

// A pattern with every byte value, IAC and the Telnet commands among them, in all orders.
std::string every_byte(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + i / 256) & 0xFF);
  return s;
}

TEST(ser2net_rfc2217_journey, a_mebibyte_of_every_byte_value_crosses_both_ways_unchanged) {
  test::far_end device(raw_at(B115200));
  ser2net server(device.path(), ser2net::accepter::rfc2217);
  ASSERT_TRUE(server.ok()) << server.problem();
  std::string error;
  auto wire = host::rfc2217_wire::open("127.0.0.1:" + std::to_string(server.port()), error);
  ASSERT_TRUE(wire) << error;
  wire->set(pc::line_format{115200, 8, 'N', 1});
  ASSERT_TRUE(feed_wire(*wire, [&] { return wire->agreed(); })) << "the server agrees to Com Port Control";

  const size_t total = 1 << 20, piece = 8192;
  const std::string data = every_byte(total);
  std::string received;
  // A piece at a time each way, as the line would pace it: nothing waits unread long enough
  // to fill the pty and TCP buffers between.
  for (size_t at = 0; at < total; at += piece) {
    for (size_t i = at; i < at + piece; ++i) wire->transmit(uint8_t(data[i]), 0);
    ASSERT_TRUE(device.read_at_least(at + piece)) << "to the device: " << device.received().size() << " of " << at + piece;
    device.send(data.substr(at, piece));
    test::deadline limit(5000);
    while (received.size() < at + piece && !limit.passed()) {
      pc::rx_char c;
      if (wire->receive(c, 0)) {
        ASSERT_EQ(c.errors, 0);
        received.push_back(char(c.value));
        continue;
      }
      pollfd p{host::waitable_fd(wire->outlook().watch), POLLIN, 0};
      if (poll(&p, 1, 10) > 0) wire->readable(0);  // as the machine does
    }
    ASSERT_EQ(received.size(), at + piece) << "from the device";
  }
  EXPECT_TRUE(device.received() == data) << "to the device: first difference at "
                                         << std::mismatch(data.begin(), data.end(), device.received().begin()).first -
                                                data.begin();
  EXPECT_TRUE(received == data) << "from the device: first difference at "
                                << std::mismatch(data.begin(), data.end(), received.begin()).first - data.begin();
}

}  // namespace
