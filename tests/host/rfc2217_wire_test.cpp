// SPDX-License-Identifier: GPL-2.0-or-later
// The RFC 2217 wire against the test server on the loopback: what reaches the remote port,
// what comes back, what the user is told, and the set-up again after a lost connection.
// Machine time is given to the wire by the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "host/rfc2217_wire.h"
#include "host/user_notice.h"
#include "tests/host/rfc2217_server.h"

namespace {

using host::rfc2217_wire;
using test::com_command;
namespace r = test::rfc;

// The line states the wire asks to hear of: the errors that go with a character.
constexpr uint8_t line_errors = r::ls_overrun | r::ls_parity | r::ls_framing | r::ls_break;

class rfc2217_wire_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    wire = rfc2217_wire::open(server.target(), error);
    ASSERT_TRUE(wire) << error;
    ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands; }));
  }
  // Received characters until count have come or the wire stays quiet (it is fed real time
  // to read, machine time now_us).
  std::vector<pc::rx_char> receive(size_t count, int64_t now_us = 0) {
    std::vector<pc::rx_char> got;
    for (int tries = 0; tries < 200 && got.size() < count; ++tries) {
      pc::rx_char c;
      if (wire->receive(c, now_us)) {
        got.push_back(c);
        continue;
      }
      pollfd p{wire->poll_fd(), POLLIN, 0};
      if (p.fd >= 0 && poll(&p, 1, 10) > 0) wire->readable(now_us);  // as the machine does
    }
    return got;
  }
  // Everything the server has sent so far is in: a marker it sends after it has come.
  void sync() {
    server.send_raw("!");
    auto got = receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, '!');
  }
  pc::modem_lines lines_after_news() {
    sync();
    return wire->modem();
  }
  bool told(const std::string& text) const {
    const auto& all = host::notices_told();
    return std::find(all.begin(), all.end(), wire->name() + ": " + text) != all.end();
  }

  // Flow control off both ways, then the notification masks.
  static constexpr size_t setup_commands = 4;
  test::rfc2217_server server;
  std::unique_ptr<rfc2217_wire> wire;
};

TEST_F(rfc2217_wire_test, the_uart_settings_reach_the_remote_port_in_order) {
  EXPECT_EQ(server.commands(), (std::vector<com_command>{{r::set_control, r::flow_none_out},
                                                              {r::set_control, r::flow_none_in},
                                                              {r::set_modemstate_mask, 0xFF},
                                                              {r::set_linestate_mask, line_errors}}));
  wire->set_format({9600, 7, 'E', 1});
  wire->set_control(true, false);
  wire->set_break(true);
  wire->set_break(false);
  wire->set_format({4800, 5, 'S', 2});
  wire->set_control(false, false);
  const std::vector<com_command> want{
      {r::set_baudrate, 9600}, {r::set_datasize, 7}, {r::set_parity, r::parity_even}, {r::set_stopsize, r::stop_1},
      {r::set_control, r::dtr_on}, {r::set_control, r::rts_off},
      {r::set_control, r::break_on}, {r::set_control, r::break_off},
      {r::set_baudrate, 4800}, {r::set_datasize, 5}, {r::set_parity, r::parity_space}, {r::set_stopsize, r::stop_1_5},
      {r::set_control, r::dtr_off},  // RTS was off already
  };
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + want.size(); }));
  EXPECT_EQ(server.commands_after(setup_commands), want);
  EXPECT_EQ(host::notices_told(), std::vector<std::string>{}) << "the server took everything";
}

TEST_F(rfc2217_wire_test, line_data_goes_both_ways_with_iac_escaped) {
  const std::string up("A\xff\r\x00" "B", 5);
  for (char c : up) wire->transmit(uint8_t(c), 0);
  ASSERT_TRUE(server.wait([&] { return server.data().size() >= up.size(); }));
  EXPECT_EQ(server.data(), up) << "an undoubled IAC would have swallowed the byte after it";

  // Doubled IAC, a NOP and a command the server should not send in between.
  server.send_raw(std::string("x\xff\xffy\xff\xf1z\xff\xfb\x05", 10));
  auto got = receive(4);
  std::string text;
  for (auto c : got) text += char(c.value);
  EXPECT_EQ(text, "x\xffyz");
}

TEST_F(rfc2217_wire_test, what_the_remote_port_did_not_take_is_told) {
  server.take_instead(r::set_baudrate, 115200, 57600);
  server.take_instead(r::set_parity, r::parity_mark, r::parity_none);
  server.take_instead(r::set_control, r::rts_on, r::rts_off);
  wire->set_format({115200, 8, 'M', 1});
  wire->set_control(true, true);
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 6; }));
  sync();
  EXPECT_TRUE(told("the program asked for 115200 baud; the remote port took 57600 baud"));
  EXPECT_TRUE(told("the program asked for mark parity; the remote port took no parity"));
  EXPECT_TRUE(told("the program asked for RTS on; the remote port took RTS off"));
  EXPECT_EQ(host::notices_told().size(), 3u) << "each told once, and nothing that was taken";
}

TEST_F(rfc2217_wire_test, an_answer_to_a_request_replaced_since_is_no_warning) {
  // Each asked and replaced before its answer could come back, then answered otherwise.
  server.take_instead(r::set_datasize, 5, 8);
  server.take_instead(r::set_control, r::rts_off, r::rts_on);
  wire->set_format({9600, 5, 'N', 1});
  wire->set_format({9600, 8, 'N', 1});
  wire->set_control(true, false);
  wire->set_control(true, true);
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 11; }));
  sync();
  EXPECT_EQ(host::notices_told(), std::vector<std::string>{});

  // The latest request answered otherwise is told.
  wire->set_format({9600, 5, 'N', 1});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 15; }));
  sync();
  EXPECT_EQ(host::notices_told(),
            std::vector<std::string>{wire->name() + ": the program asked for 5 data bits; the remote port took 8 data bits"});
}

TEST_F(rfc2217_wire_test, the_remote_lines_become_the_uarts) {
  EXPECT_EQ(wire->modem(), (pc::modem_lines{true, true, true, false})) << "up until the server tells";
  server.notify_modem(r::ms_cts | r::ms_dsr | r::ms_dcd | r::ms_ri);
  EXPECT_EQ(lines_after_news(), (pc::modem_lines{true, true, true, true}));
  server.notify_modem(r::ms_dsr | r::ms_delta_cts | r::ms_delta_dcd | r::ms_ri_trailing);
  EXPECT_EQ(lines_after_news(), (pc::modem_lines{false, true, false, false}));
  // DCD went and came back between two notifications: only its delta bit says so.
  server.notify_modem(r::ms_dsr | r::ms_delta_dcd);
  EXPECT_EQ(lines_after_news(), (pc::modem_lines{false, true, true, false})) << "the edge up the server saw";
  EXPECT_EQ(wire->modem(), (pc::modem_lines{false, true, false, false})) << "and the line as it is now";
  EXPECT_EQ(wire->modem(), (pc::modem_lines{false, true, false, false}));
}

TEST_F(rfc2217_wire_test, line_errors_go_with_their_character) {
  server.notify_line(r::ls_parity);
  server.send_raw("pq");
  server.notify_line(r::ls_break);
  server.notify_line(r::ls_framing | r::ls_overrun);
  server.send_raw("s");
  auto got = receive(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].value, 'p');
  EXPECT_EQ(got[0].errors, pc::rx_parity_error);
  EXPECT_EQ(got[1].value, 'q');
  EXPECT_EQ(got[1].errors, 0);
  EXPECT_EQ(got[2].value, 0) << "a break is received as a NUL";
  EXPECT_EQ(got[2].errors, pc::rx_break);
  EXPECT_EQ(got[3].value, 's');
  EXPECT_EQ(got[3].errors, pc::rx_framing_error | pc::rx_overrun);
}

TEST_F(rfc2217_wire_test, the_server_holds_our_data_while_it_has_suspended_us) {
  // FLOWCONTROL-SUSPEND and -RESUME from the server: IAC SB 44 108 (109) IAC SE, no value.
  server.send_raw("\xff\xfa\x2c\x6c\xff\xf0");
  sync();
  wire->transmit('a', 0);
  wire->transmit('b', 0);
  wire->set_control(true, true);  // a setting after the data, to see where the data went
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 2; }));
  EXPECT_EQ(server.data_before(setup_commands), 0u) << "the data was held";
  server.send_raw("\xff\xfa\x2c\x6d\xff\xf0");
  sync();
  wire->transmit('c', 0);
  ASSERT_TRUE(server.wait([&] { return server.data().size() >= 3; }));
  EXPECT_EQ(server.data(), "abc");
}

TEST_F(rfc2217_wire_test, after_a_lost_connection_the_settings_go_again_before_any_data) {
  wire->set_format({19200, 8, 'N', 2});
  wire->set_control(true, true);
  wire->set_break(true);
  wire->transmit('a', 0);
  ASSERT_TRUE(server.wait([&] { return server.data() == "a"; }));
  const size_t before = server.commands().size();

  server.drop();
  const int64_t lost_at = 5000000;
  for (int i = 0; i < 200 && wire->connected(); ++i) {
    pollfd p{wire->poll_fd(), POLLIN, 0};
    if (poll(&p, 1, 5) > 0) wire->readable(lost_at);  // reads the close
  }
  ASSERT_FALSE(wire->connected());
  EXPECT_EQ(wire->modem(), pc::modem_lines{}) << "no remote port: every line down";
  wire->transmit('b', lost_at);  // lost: nobody to take it
  wire->step(lost_at + 999999);
  EXPECT_EQ(server.connections(), 1) << "the first retry waits a second";
  // The wire shows no descriptor while its connect is under way: the server accepts the
  // connection only once it is made, and a step after that finds it made.
  wire->step(lost_at + 1000000);
  ASSERT_TRUE(server.wait([&] { return server.connections() == 2; }));
  wire->step(lost_at + 1000000);
  ASSERT_TRUE(wire->connected());
  wire->transmit('c', lost_at + 1000000);
  ASSERT_TRUE(server.wait([&] { return server.data() == "ac"; }));
  EXPECT_EQ(server.connections(), 2);
  const std::vector<com_command> want{
      {r::set_baudrate, 19200}, {r::set_datasize, 8}, {r::set_parity, r::parity_none}, {r::set_stopsize, r::stop_2},
      {r::set_control, r::flow_none_out}, {r::set_control, r::flow_none_in},
      {r::set_control, r::dtr_on}, {r::set_control, r::rts_on}, {r::set_control, r::break_on},
      {r::set_modemstate_mask, 0xFF}, {r::set_linestate_mask, line_errors},
  };
  EXPECT_EQ(server.commands_after(before), want);
  for (size_t i = before; i < before + want.size(); ++i)
    EXPECT_EQ(server.data_before(i), 1u) << "command " << i << " came after the new data";
}

TEST(rfc2217_wire_refused, a_server_without_com_port_control_is_told) {
  test::rfc2217_server server(true);
  std::string error;
  auto wire = rfc2217_wire::open(server.target(), error);
  ASSERT_TRUE(wire) << error;
  const std::string told = wire->name() + ": the server refuses RFC 2217 Com Port Control";
  auto seen = [&] {
    const auto& all = host::notices_told();
    return std::count_if(all.begin(), all.end(), [&](const std::string& n) { return n.starts_with(told); });
  };
  for (int tries = 0; tries < 200 && seen() == 0; ++tries) {
    pollfd p{wire->poll_fd(), POLLIN, 0};
    if (poll(&p, 1, 10) > 0) wire->readable(0);
  }
  EXPECT_EQ(seen(), 1);
  wire->set_format({9600, 8, 'N', 1});
  wire->readable(0);
  wire->step(0);
  EXPECT_EQ(seen(), 1) << "told once";
}

// A broken or hostile server on the loopback: it accepts one connection and sends prefix, then
// pattern over and over, as fast as the connection takes it, until the test ends.
class flood_server {
 public:
  flood_server(std::string prefix, const std::string& pattern) : data_(std::move(prefix)) {
    while (data_.size() < 65536) data_ += pattern;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("flood_server: no loopback listener");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~flood_server() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    if (int p = peer_; p >= 0) shutdown(p, SHUT_RDWR);
    thread_.join();
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void run() {
    int p = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (p < 0) return;
    peer_ = p;
    while (!stop_)
      if (::send(p, data_.data(), data_.size(), MSG_NOSIGNAL) <= 0) break;
  }
  std::string data_;
  int listener_ = -1, port_ = 0;
  std::atomic<int> peer_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(rfc2217_wire_flood, a_server_that_sends_telnet_commands_without_end_is_let_go) {
  struct flood_case {
    const char* what;
    std::string prefix, pattern;
  };
  const flood_case cases[] = {
      {"IAC NOP over and over", "", std::string("\xff\xf1", 2)},
      {"WILL and DO of an option over and over", "", std::string("\xff\xfb\x63\xff\xfd\x63", 6)},
      {"a subnegotiation that never ends", std::string("\xff\xfa\x2c", 3), "x"},
  };
  constexpr size_t read_size = 4096, limit = 256 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    flood_server server(c.prefix, c.pattern);
    std::string error;
    auto wire = rfc2217_wire::open(server.target(), error);
    ASSERT_TRUE(wire) << error;
    // Every read at one machine time: all of it falls in one second.
    const int64_t t = 5000000;
    size_t reads = 0;
    for (; reads < 1000 && wire->connected(); ++reads) {
      pollfd p{wire->poll_fd(), POLLIN, 0};
      if (poll(&p, 1, 100) > 0) wire->readable(t);
    }
    EXPECT_FALSE(wire->connected()) << "the flood ends the connection";
    EXPECT_GT(reads, limit / read_size) << "not before the limit: a read takes at most " << read_size << " bytes";
    const auto& all = host::notices_told();
    EXPECT_NE(std::find(all.begin(), all.end(),
                        wire->name() + ": the server sends Telnet commands without end (more than 256 KiB in a "
                                       "second); the connection is dropped"),
              all.end());
    EXPECT_EQ(wire->step_us(), t + 1000000) << "tried again as after a connection closed at once";
  }
}

}  // namespace
