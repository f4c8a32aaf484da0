// SPDX-License-Identifier: GPL-2.0-or-later
// The RFC 2217 wire against the test server on the loopback: what reaches the remote port,
// what comes back, what the user is told, the set-up again after a lost connection, and what
// the wire sends around the server's answers (through the recording relay). Machine time is
// given to the wire by the test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "host/host_wire.h"
#include "host/rfc2217_wire.h"
#include "host/settling_wire.h"
#include "host/user_notice.h"
#include "host/waitable_fd.h"
#include "tests/host/rfc2217_server.h"
#include "tests/host/telnet_relay.h"
#include "tests/support/process_helpers.h"

namespace {

using host::rfc2217_wire;
using test::com_command;
namespace r = test::rfc;

// The line states the wire asks to hear of: the errors that go with a character.
constexpr uint8_t line_errors = r::ls_overrun | r::ls_parity | r::ls_framing | r::ls_break;

// The wire fed as the machine feeds it, at machine time now_us (read when poll finds it
// readable, stepped while it has no descriptor), until done holds or 5 s have passed.
bool serve_until(rfc2217_wire& wire, const std::function<bool()>& done, int64_t now_us = 0) {
  for (test::deadline limit(5000); !done();) {
    if (limit.passed()) return false;
    pollfd p{host::waitable_fd(wire.outlook().watch), POLLIN, 0};
    if (p.fd < 0)
      wire.step(now_us);
    else if (poll(&p, 1, 10) > 0)
      wire.readable(now_us);
  }
  return true;
}

// Whether the relay's log holds line as a whole entry.
bool logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string joined(const std::vector<std::string>& log) {
  std::string s;
  for (const auto& l : log) s += l + "\n";
  return s;
}

// The requests for the remote port's own settings, as the wire's set-up begins.
const std::vector<com_command> requests{
    {r::set_baudrate, 0}, {r::set_datasize, 0}, {r::set_parity, 0}, {r::set_stopsize, 0},
    {r::set_control, 0},  {r::set_control, 13},
};

class rfc2217_wire_test : public ::testing::Test {
 protected:
  void SetUp() override {
    notices_before = host::notices_told().size();
    std::string error;
    wire = rfc2217_wire::open(server.target(), error);
    ASSERT_TRUE(wire) << error;
    // The set-up follows the server's DO, which the wire reads once fed; the masks end it.
    ASSERT_TRUE(serve_until(*wire, [&] {
      auto c = server.commands();
      return std::find(c.begin(), c.end(), com_command{r::set_linestate_mask, line_errors}) != c.end();
    }));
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
      pollfd p{host::waitable_fd(wire->outlook().watch), POLLIN, 0};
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
  // What this test's wire told the user: the notices are the process's, and earlier tests in it
  // told theirs.
  std::vector<std::string> told_since() const {
    const auto& all = host::notices_told();
    return {all.begin() + long(notices_before), all.end()};
  }
  size_t notices_before = 0;
  bool told(const std::string& text) const {
    const auto& all = host::notices_told();
    return std::find(all.begin(), all.end(), wire->name() + ": " + text) != all.end();
  }

  // The requests, flow control off both ways, then the notification masks.
  static constexpr size_t setup_commands = 10;
  test::rfc2217_server server;
  std::unique_ptr<rfc2217_wire> wire;
};

TEST_F(rfc2217_wire_test, the_uart_settings_reach_the_remote_port_in_order) {
  std::vector<com_command> set_up = requests;
  set_up.insert(set_up.end(), {{r::set_control, r::flow_none_out},
                               {r::set_control, r::flow_none_in},
                               {r::set_modemstate_mask, 0xFF},
                               {r::set_linestate_mask, line_errors}});
  EXPECT_EQ(server.commands(), set_up);
  wire->set(pc::line_control{false, false});  // the UART's reset state, as it opens the wire: not sent
  wire->set(pc::line_format{9600, 7, 'E', 1});
  wire->set(pc::line_control{true, false});
  wire->set(pc::line_break{true});
  wire->set(pc::line_break{false});
  wire->set(pc::line_format{4800, 5, 'S', 2});
  wire->set(pc::line_control{false, false});
  const std::vector<com_command> want{
      {r::set_baudrate, 9600}, {r::set_datasize, 7}, {r::set_parity, r::parity_even}, {r::set_stopsize, r::stop_1},
      {r::set_control, r::dtr_on}, {r::set_control, r::rts_off},
      {r::set_control, r::break_on}, {r::set_control, r::break_off},
      {r::set_baudrate, 4800}, {r::set_datasize, 5}, {r::set_parity, r::parity_space}, {r::set_stopsize, r::stop_1_5},
      {r::set_control, r::dtr_off},  // RTS was off already
  };
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + want.size(); }));
  EXPECT_EQ(server.commands_after(setup_commands), want);
  EXPECT_EQ(told_since(), std::vector<std::string>{}) << "the server took everything";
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
  wire->set(pc::line_format{115200, 8, 'M', 1});
  wire->set(pc::line_control{true, true});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 6; }));
  sync();
  EXPECT_TRUE(told("the program asked for 115200 baud; the remote port took 57600 baud"));
  EXPECT_TRUE(told("the program asked for mark parity; the remote port took no parity"));
  EXPECT_TRUE(told("the program asked for RTS on; the remote port took RTS off"));
  EXPECT_EQ(told_since().size(), 3u) << "each told once, and nothing that was taken";
}

TEST_F(rfc2217_wire_test, an_answer_to_a_request_replaced_since_is_no_warning) {
  // Each asked and replaced before its answer could come back, then answered otherwise.
  server.take_instead(r::set_datasize, 5, 8);
  server.take_instead(r::set_control, r::rts_off, r::rts_on);
  wire->set(pc::line_format{9600, 5, 'N', 1});
  wire->set(pc::line_format{9600, 8, 'N', 1});
  wire->set(pc::line_control{true, false});
  wire->set(pc::line_control{true, true});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 11; }));
  sync();
  EXPECT_EQ(told_since(), std::vector<std::string>{});

  // The latest request answered otherwise is told.
  wire->set(pc::line_format{9600, 5, 'N', 1});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 15; }));
  sync();
  EXPECT_EQ(told_since(),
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

TEST_F(rfc2217_wire_test, after_a_lost_connection_the_settings_go_again_before_any_data) {
  wire->set(pc::line_format{19200, 8, 'N', 2});
  wire->set(pc::line_control{true, true});
  wire->set(pc::line_break{true});
  wire->transmit('a', 0);
  ASSERT_TRUE(server.wait([&] { return server.data() == "a"; }));
  const size_t before = server.commands().size();

  server.drop();
  const int64_t lost_at = 5000000;
  for (int i = 0; i < 200 && wire->connected(); ++i) {
    pollfd p{host::waitable_fd(wire->outlook().watch), POLLIN, 0};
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
  ASSERT_TRUE(serve_until(*wire, [&] { return server.data() == "ac"; }, lost_at + 1000000));
  EXPECT_EQ(server.connections(), 2);
  // The remote port's own settings are known since the first connection: not asked again.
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

// The remote port left as the server had it: its own speed, format and flow control, asked
// for once the option is agreed, go back when the wire is shut, after what the program set.
TEST_F(rfc2217_wire_test, the_remote_port_is_left_as_the_server_had_it) {
  const test::remote_port found = server.port();
  wire->set(pc::line_format{115200, 7, 'E', 2});
  wire->set(pc::line_control{true, true});
  wire->set(pc::line_break{true});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= setup_commands + 7; }));
  // As a program leaving puts its UART back: the reset state's format.
  const size_t before = server.commands().size() + 4;
  wire->set(pc::line_format{9600, 5, 'N', 1});
  ASSERT_TRUE(server.wait([&] { return server.commands().size() >= before; }));
  sync();  // the answers read, as the machine reads them while the program runs
  wire->shut();
  ASSERT_TRUE(server.wait([&] { return server.closes() == 1; })) << "everything sent before the close is in";
  EXPECT_EQ(server.commands_after(before),
            (std::vector<com_command>{{r::set_control, r::break_off}, {r::set_baudrate, 9600}, {r::set_datasize, 8},
                                      {r::set_parity, r::parity_none}, {r::set_stopsize, r::stop_1},
                                      {r::set_control, r::flow_none_out}, {r::set_control, r::flow_none_in}}));
  test::remote_port now = server.port();
  now.dtr = found.dtr;  // the program's DTR and RTS stay as it left them
  now.rts = found.rts;
  EXPECT_EQ(now, found);
}

TEST(rfc2217_wire_restore, a_port_with_settings_of_its_own_gets_them_back_and_unanswered_ones_are_left) {
  struct restore_case {
    const char* what;
    bool answers;
    std::vector<com_command> at_shut;
  };
  const restore_case cases[] = {
      {"a server that answers the requests", true,
       {{r::set_baudrate, 2400}, {r::set_datasize, 7}, {r::set_parity, r::parity_odd}, {r::set_stopsize, r::stop_2},
        {r::set_control, r::flow_xon_xoff_out}, {r::set_control, r::flow_hardware_in}}},
      {"a server that answers nothing", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::rfc2217_server server;
    server.set_port({2400, 7, r::parity_odd, r::stop_2, r::flow_xon_xoff_out, r::flow_hardware_in});
    server.answer(c.answers);
    std::string error;
    auto wire = rfc2217_wire::open(server.target(), error);
    ASSERT_TRUE(wire) << error;
    wire->set(pc::line_format{4800, 8, 'N', 1});
    ASSERT_TRUE(serve_until(*wire, [&] { return server.commands().size() >= 14; }));
    // Every answer in before the shut: a marker the server sends after them.
    server.send_raw("!");
    pc::rx_char got;
    ASSERT_TRUE(serve_until(*wire, [&] { return wire->receive(got, 0); }));
    const size_t before = server.commands().size();
    wire->shut();
    ASSERT_TRUE(server.wait([&] { return server.closes() == 1; })) << "everything sent before the close is in";
    EXPECT_EQ(server.commands_after(before), c.at_shut);
    if (c.answers) {
      test::remote_port now = server.port();
      EXPECT_EQ(now.baud, 2400u);
      EXPECT_EQ(now.flow_out, r::flow_xon_xoff_out);
    }
  }
}

// A format the program set just before it ended, still kept back by the settling layer over
// the port, reaches the remote port before the line closes (the server here answers nothing,
// so nothing of its own is given back after it).
TEST(rfc2217_wire_at_the_end, a_format_still_kept_back_goes_before_the_line_closes) {
  test::rfc2217_server server;
  server.answer(false);
  std::string error;
  auto opened = rfc2217_wire::open(server.target(), error);
  ASSERT_TRUE(opened) << error;
  rfc2217_wire* wire = opened.get();
  host::settling_wire port(std::move(opened));
  ASSERT_TRUE(serve_until(*wire, [&] {
    auto c = server.commands();
    return std::find(c.begin(), c.end(), com_command{r::set_linestate_mask, line_errors}) != c.end();
  }));
  const size_t before = server.commands().size();
  port.set(pc::line_format{2400, 7, 'E', 1});  // kept back: it has not settled yet
  host::wires_shut_all();
  ASSERT_TRUE(server.wait([&] { return server.closes() == 1; })) << "everything sent before the close is in";
  EXPECT_EQ(server.commands_after(before),
            (std::vector<com_command>{{r::set_baudrate, 2400}, {r::set_datasize, 7}, {r::set_parity, r::parity_even},
                                      {r::set_stopsize, r::stop_1}}));
}

// FLOWCONTROL-SUSPEND from the server holds our data and our commands, in order, until
// FLOWCONTROL-RESUME: the relay puts both in as the server would and records what the wire sent
// meanwhile.
TEST(rfc2217_wire_suspended, data_and_commands_wait_until_the_server_resumes) {
  test::rfc2217_server server;
  test::telnet_relay relay(std::stoi(server.target().substr(server.target().rfind(':') + 1)));
  std::string error;
  auto wire = rfc2217_wire::open(relay.target(), error);
  ASSERT_TRUE(wire) << error;
  ASSERT_TRUE(serve_until(*wire, [&] { return logged(relay.log(), "> SET-LINESTATE-MASK 0x1e"); }));
  // IAC SB COM-PORT-OPTION 108 IAC SE, then a character to know it has been read.
  relay.to_client(std::string("\xff\xfa\x2c\x6c\xff\xf0!", 7));
  pc::rx_char got;
  ASSERT_TRUE(serve_until(*wire, [&] { return wire->receive(got, 0); }));
  wire->transmit('a', 0);
  wire->set(pc::line_format{19200, 8, 'N', 1});
  wire->transmit('b', 0);
  wire->set(pc::line_control{true, false});
  relay.to_client(std::string("\xff\xfa\x2c\x6d\xff\xf0", 6));  // 109: resume
  ASSERT_TRUE(serve_until(*wire, [&] {
    const auto log = relay.log();
    return logged(log, "< FLOWCONTROL-RESUME") && logged(log, "> SET-CONTROL RTS-OFF") && server.data() == "ab";
  })) << joined(relay.log());
  const auto log = relay.log();
  const auto resumed = std::find(log.begin(), log.end(), "< FLOWCONTROL-RESUME");
  ASSERT_NE(resumed, log.end());
  const std::vector<std::string> after(resumed + 1, log.end());
  std::vector<std::string> sent;
  for (const auto& l : after)
    if (l.starts_with("> ")) sent.push_back(l);
  EXPECT_EQ(sent, (std::vector<std::string>{"> DATA 61", "> SET-BAUDRATE 19200", "> SET-DATASIZE 8",
                                            "> SET-PARITY NONE", "> SET-STOPSIZE 1", "> DATA 62",
                                            "> SET-CONTROL DTR-ON", "> SET-CONTROL RTS-OFF"}))
      << "all of it after the resume, in order:\n" << joined(log);
}

// A Telnet server without Com Port Control answers DONT: nothing of the option is sent, the
// data goes through as plain Telnet, and the user is told once.
TEST(rfc2217_wire_refused, a_server_without_com_port_control_gets_plain_telnet_and_is_told) {
  test::rfc2217_server server(true);
  test::telnet_relay relay(std::stoi(server.target().substr(server.target().rfind(':') + 1)));
  std::string error;
  auto wire = rfc2217_wire::open(relay.target(), error);
  ASSERT_TRUE(wire) << error;
  wire->set(pc::line_control{false, false});
  wire->set(pc::line_format{9600, 8, 'N', 1});
  wire->set(pc::line_control{true, true});
  wire->transmit('a', 0);
  const std::string told = wire->name() + ": the server refuses RFC 2217 Com Port Control";
  auto seen = [&] {
    const auto& all = host::notices_told();
    return std::count_if(all.begin(), all.end(), [&](const std::string& n) { return n.starts_with(told); });
  };
  ASSERT_TRUE(serve_until(*wire, [&] { return seen() > 0; }));
  wire->set(pc::line_format{2400, 7, 'E', 1});
  wire->set(pc::line_break{true});
  wire->transmit('b', 0);
  ASSERT_TRUE(serve_until(*wire, [&] { return server.data() == "ab"; })) << joined(relay.log());
  wire->step(0);
  EXPECT_EQ(seen(), 1) << "told once";
  const std::string& notice = *std::find_if(host::notices_told().begin(), host::notices_told().end(),
                                            [&](const std::string& n) { return n.starts_with(told); });
  EXPECT_NE(notice.find("plain Telnet"), std::string::npos) << notice;
  EXPECT_NE(notice.find("speed"), std::string::npos) << notice;
  const auto log = relay.log();
  EXPECT_TRUE(logged(log, "< DONT COM-PORT-OPTION")) << joined(log);
  for (const auto& l : log)
    EXPECT_FALSE(l.starts_with("> SET-") || l.starts_with("> SB")) << "sent to a server that refused: " << l;
}

// Line data waits for the server's answer to the offer, but not for ever: a server that never
// answers gets it after a while, and the user is told.
TEST(rfc2217_wire_unanswered, data_waits_for_the_answer_at_most_a_while) {
  // A listener that accepts and says nothing.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::string error;
  auto wire = rfc2217_wire::open("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), error);
  ASSERT_TRUE(wire) << error;
  int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  auto read_all = [&] {
    std::string got;
    char buf[256];
    for (pollfd p{peer, POLLIN, 0}; poll(&p, 1, 50) == 1;) {
      ssize_t n = recv(peer, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  };
  EXPECT_EQ(read_all(), "") << "nothing before the machine first looks at the wire";
  const int64_t t = 3000000;
  wire->step(t);
  const std::string offer = read_all();
  EXPECT_NE(offer.find("\xff\xfb\x2c"), std::string::npos) << "IAC WILL COM-PORT-OPTION";
  wire->transmit('x', t);
  EXPECT_EQ(wire->outlook().step_us, t + rfc2217_wire::answer_wait_us);
  wire->step(t + rfc2217_wire::answer_wait_us - 1);
  EXPECT_EQ(read_all(), "") << "still waiting";
  wire->step(t + rfc2217_wire::answer_wait_us);
  EXPECT_EQ(read_all(), "x");
  const auto& all = host::notices_told();
  EXPECT_NE(std::find(all.begin(), all.end(),
                      wire->name() + ": the server has not answered the offer of RFC 2217 Com Port Control; the data "
                                     "goes through, the speed, format and modem lines wait for its answer"),
            all.end());
  close(peer);
  close(listener);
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
      pollfd p{host::waitable_fd(wire->outlook().watch), POLLIN, 0};
      if (poll(&p, 1, 100) > 0) wire->readable(t);
    }
    EXPECT_FALSE(wire->connected()) << "the flood ends the connection";
    EXPECT_GT(reads, limit / read_size) << "not before the limit: a read takes at most " << read_size << " bytes";
    const auto& all = host::notices_told();
    EXPECT_NE(std::find(all.begin(), all.end(),
                        wire->name() + ": the server sends Telnet commands without end (more than 256 KiB in a "
                                       "second); the connection is dropped"),
              all.end());
    EXPECT_EQ(wire->outlook().step_us, t + 1000000) << "tried again as after a connection closed at once";
  }
}

}  // namespace
