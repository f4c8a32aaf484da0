// SPDX-License-Identifier: GPL-2.0-or-later
// The Telnet stream, option negotiation and Com Port Control codec, as tables of bytes in and
// what they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/rfc2217_codec.h"
#include "host/telnet_codec.h"
#include "host/telnet_options.h"

namespace {

using host::telnet_event;
namespace t = host::telnet;
namespace r = host::rfc2217;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

struct read_case {
  const char* what;
  std::string in;
  bool binary;
  std::string data;
  std::vector<telnet_event> events;
};

TEST(telnet_reader, splits_data_from_commands_wherever_the_reads_cut) {
  const read_case cases[] = {
      {"plain data", "AT\r\n", true, "AT\r\n", {}},
      {"doubled IAC is one data byte", bytes({'a', 255, 255, 'b'}), true, bytes({'a', 255, 'b'}), {}},
      {"negotiations", bytes({255, t::will, 3, 'x', 255, t::dont, 1}), true, "x",
       {{t::will, 3, "", 0}, {t::dont, 1, "", 1}}},
      {"other commands carry no option", bytes({'a', 255, t::nop, 'b', 255, 249}), true, "ab",
       {{t::nop, 0, "", 1}, {249, 0, "", 2}}},
      {"a subnegotiation with a doubled IAC in it", bytes({'q', 255, t::sb, 44, 101, 0, 0, 255, 255, 255, t::se, 'r'}),
       true, "qr", {{t::sb, 44, bytes({101, 0, 0, 255}), 1}}},
      {"SE alone is data inside no subnegotiation", bytes({t::se, 'z'}), true, bytes({t::se, 'z'}), {}},
      {"a command inside a subnegotiation ends it unfinished", bytes({255, t::sb, 44, 7, 255, t::will, 1, 'k'}), true, "k",
       {{t::will, 1, "", 0}}},
      {"NVT text: CR NUL is a bare CR", bytes({'a', '\r', 0, 'b', '\r', '\n'}), false, "a\rb\r\n", {}},
      {"BINARY: a NUL after CR is data", bytes({'\r', 0}), true, bytes({'\r', 0}), {}},
      {"NVT text: IAC right after CR", bytes({'\r', 255, 255}), false, bytes({'\r', 255}), {}},
  };
  for (const auto& c : cases) {
    // Whole, then cut at every point: a command may be split between two reads.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      host::telnet_reader reader;
      std::string data;
      std::vector<telnet_event> events;
      reader.feed(std::string_view(c.in).substr(0, cut), c.binary, data, events);
      const size_t first = data.size();
      std::vector<telnet_event> later;
      reader.feed(std::string_view(c.in).substr(cut), c.binary, data, later);
      for (auto& e : later) events.push_back({e.command, e.option, e.payload, e.at + first});
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(events, c.events);
    }
  }
}

TEST(telnet_reader, an_overlong_subnegotiation_is_dropped_and_reading_goes_on) {
  host::telnet_reader reader;
  std::string in = bytes({255, t::sb, 44}) + std::string(t::subnegotiation_limit + 1, 'x') + bytes({255, t::se}) + "ok";
  std::string data;
  std::vector<telnet_event> events;
  reader.feed(in, true, data, events);
  EXPECT_EQ(data, "ok");
  EXPECT_TRUE(events.empty());
}

TEST(telnet_writer, escapes_what_it_sends) {
  std::string out;
  host::telnet_put(255, true, out);
  host::telnet_put('\r', true, out);
  host::telnet_put('\r', false, out);
  host::telnet_put('A', false, out);
  EXPECT_EQ(out, bytes({255, 255, '\r', '\r', 0, 'A'}));
  EXPECT_EQ(host::telnet_negotiation(t::will, 44), bytes({255, t::will, 44}));
  EXPECT_EQ(host::telnet_subnegotiation(44, bytes({1, 0, 0, 255, 255})),
            bytes({255, t::sb, 44, 1, 0, 0, 255, 255, 255, 255, 255, t::se}));
}

struct negotiation_step {
  uint8_t verb, option;
  std::string reply;
};

TEST(telnet_options, answers_only_what_changes_and_never_loops) {
  host::telnet_options o({t::binary, t::com_port}, {t::binary});
  std::string out;
  o.ask_local(t::com_port, out);
  o.ask_remote(t::binary, out);
  EXPECT_EQ(out, bytes({255, t::will, 44, 255, t::do_, 0}));
  o.ask_local(t::com_port, out);
  EXPECT_EQ(out.size(), 6u) << "asked once";
  const negotiation_step steps[] = {
      {t::do_, t::com_port, ""},                         // the answer to our WILL
      {t::will, t::binary, ""},                          // the answer to our DO
      {t::do_, t::com_port, ""},                         // again: nothing changes
      {t::do_, t::binary, bytes({255, t::will, 0})},     // the server's own request, agreed
      {t::will, t::echo, bytes({255, t::dont, 1})},      // not on the lists: refused
      {t::do_, 24, bytes({255, t::wont, 24})},
      {t::wont, t::echo, ""},                            // already off
      {t::dont, 24, ""},
      {t::wont, t::binary, bytes({255, t::dont, 0})},    // on, now off: acknowledged
      {t::will, t::binary, bytes({255, t::do_, 0})},     // and on again on request
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.verb) + " " + std::to_string(s.option));
    std::string reply;
    o.receive(s.verb, s.option, reply);
    EXPECT_EQ(reply, s.reply);
  }
  EXPECT_TRUE(o.local_on(t::com_port));
  EXPECT_TRUE(o.local_on(t::binary));
  EXPECT_TRUE(o.remote_on(t::binary));
  EXPECT_FALSE(o.remote_on(t::echo));
}

TEST(telnet_options, a_refused_request_is_known) {
  host::telnet_options o({t::com_port}, {t::binary});
  std::string out;
  o.ask_local(t::com_port, out);
  o.ask_remote(t::binary, out);
  std::string reply;
  o.receive(t::dont, t::com_port, reply);
  o.receive(t::wont, t::binary, reply);
  EXPECT_EQ(reply, "") << "a refusal of our request is not answered";
  EXPECT_TRUE(o.local_refused(t::com_port));
  EXPECT_TRUE(o.remote_refused(t::binary));
  o.reset();
  EXPECT_FALSE(o.local_refused(t::com_port));
}

// RFC 2217's own bytes for each command, written from its text: IAC SB COM-PORT-OPTION (44),
// the command code (a server's is the client's plus 100), the value, IAC SE.
std::string com_port(std::initializer_list<int> payload) { return bytes({255, 250, 44}) + bytes(payload) + bytes({255, 240}); }

TEST(rfc2217_codec, commands_are_the_rfcs_bytes) {
  struct codec_case {
    const char* what;
    host::rfc2217_command command;
    std::string wire;
  };
  const codec_case cases[] = {
      {"SIGNATURE, asking for the server's", {r::signature, 0}, com_port({0})},
      {"SET-BAUD 9600, four octets in network order", {r::set_baudrate, 9600}, com_port({1, 0, 0, 0x25, 0x80})},
      {"SET-BAUD from the server, an IAC in the value doubled", {r::set_baudrate + r::server_offset, 0xFF00FF},
       com_port({101, 0, 255, 255, 0, 255, 255})},
      {"SET-DATASIZE 7", {r::set_datasize, 7}, com_port({2, 7})},
      {"SET-PARITY EVEN", {r::set_parity, 3}, com_port({3, 3})},
      {"SET-STOPSIZE 1.5", {r::set_stopsize, 3}, com_port({4, 3})},
      {"SET-CONTROL Use No Flow Control (outbound/both)", {r::set_control, r::outbound_none}, com_port({5, 1})},
      {"SET-CONTROL Set BREAK State ON", {r::set_control, r::break_on}, com_port({5, 5})},
      {"SET-CONTROL Set BREAK State OFF", {r::set_control, r::break_off}, com_port({5, 6})},
      {"SET-CONTROL Set DTR Signal State ON", {r::set_control, r::dtr_on}, com_port({5, 8})},
      {"SET-CONTROL Set DTR Signal State OFF", {r::set_control, r::dtr_off}, com_port({5, 9})},
      {"SET-CONTROL Set RTS Signal State ON", {r::set_control, r::rts_on}, com_port({5, 11})},
      {"SET-CONTROL Set RTS Signal State OFF", {r::set_control, r::rts_off}, com_port({5, 12})},
      {"SET-CONTROL Use No Flow Control (inbound)", {r::set_control, r::inbound_none}, com_port({5, 14})},
      {"SET-CONTROL answered: DTR OFF", {r::set_control + r::server_offset, r::dtr_off}, com_port({105, 9})},
      {"NOTIFY-LINESTATE", {r::notify_linestate + r::server_offset, 0x10}, com_port({106, 0x10})},
      {"NOTIFY-MODEMSTATE", {r::notify_modemstate + r::server_offset, 0x80}, com_port({107, 0x80})},
      {"FLOWCONTROL-SUSPEND, with no value", {r::flowcontrol_suspend + r::server_offset, 0}, com_port({108})},
      {"FLOWCONTROL-RESUME, with no value", {r::flowcontrol_resume + r::server_offset, 0}, com_port({109})},
      {"SET-LINESTATE-MASK: overrun, parity, framing and break-detect errors", {r::set_linestate_mask, r::ls_errors},
       com_port({10, 2 | 4 | 8 | 16})},
      {"SET-MODEMSTATE-MASK, every bit", {r::set_modemstate_mask, 0xFF}, com_port({11, 255, 255})},
      {"PURGE-DATA both buffers", {r::purge_data, 3}, com_port({12, 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::rfc2217_encode(c.command), c.wire);
    // What a server sends back reads as the same command: its payload, undoubled.
    host::telnet_reader reader;
    std::string data;
    std::vector<telnet_event> events;
    reader.feed(c.wire, true, data, events);
    ASSERT_EQ(events.size(), 1u);
    auto back = host::rfc2217_decode(events[0].payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.command);
  }
  EXPECT_FALSE(host::rfc2217_decode(""));
  EXPECT_FALSE(host::rfc2217_decode(bytes({101, 0, 0, 0x25})));
  EXPECT_FALSE(host::rfc2217_decode(bytes({107})));
}

TEST(rfc2217_codec, a_uart_format_becomes_the_rfcs_four_commands) {
  auto wire = [](const pc::line_format& f) {
    std::string out;
    for (const auto& c : host::rfc2217_format_commands(f)) out += host::rfc2217_encode(c);
    return out;
  };
  // SET-PARITY: 1 NONE, 2 ODD, 3 EVEN, 4 MARK, 5 SPACE; SET-STOPSIZE: 1, 2, 3 for 1.5.
  EXPECT_EQ(wire({9600, 7, 'E', 1}), com_port({1, 0, 0, 0x25, 0x80}) + com_port({2, 7}) + com_port({3, 3}) + com_port({4, 1}));
  EXPECT_EQ(wire({115200, 8, 'O', 2}),
            com_port({1, 0, 1, 0xC2, 0}) + com_port({2, 8}) + com_port({3, 2}) + com_port({4, 2}));
  EXPECT_EQ(wire({300, 5, 'M', 2}), com_port({1, 0, 0, 1, 0x2C}) + com_port({2, 5}) + com_port({3, 4}) + com_port({4, 3}))
      << "5 data bits with two stop bits send one and a half";
  EXPECT_EQ(wire({1200, 6, 'N', 1}), com_port({1, 0, 0, 4, 0xB0}) + com_port({2, 6}) + com_port({3, 1}) + com_port({4, 1}));
  EXPECT_EQ(wire({0, 8, 'S', 1}), com_port({2, 8}) + com_port({3, 5}) + com_port({4, 1}))
      << "no speed before the divisor is programmed";
}

TEST(rfc2217_codec, control_values_fall_into_their_groups) {
  using g = r::control_group;
  // RFC 2217's SET-CONTROL table: each group's request for its state, then its settings.
  const std::pair<uint8_t, g> cases[] = {
      {0, g::outbound_flow}, {1, g::outbound_flow}, {2, g::outbound_flow}, {3, g::outbound_flow},
      {4, g::brk}, {5, g::brk}, {6, g::brk},
      {7, g::dtr}, {8, g::dtr}, {9, g::dtr},
      {10, g::rts}, {11, g::rts}, {12, g::rts},
      {13, g::inbound_flow}, {14, g::inbound_flow}, {15, g::inbound_flow}, {16, g::inbound_flow},
      {17, g::outbound_flow},  // DCD flow control (outbound/both)
      {18, g::inbound_flow},   // DTR flow control (inbound)
      {19, g::outbound_flow},  // DSR flow control (outbound/both)
      {20, g::none}, {127, g::none},
  };
  for (auto [value, group] : cases) EXPECT_EQ(r::group_of(value), group) << int(value);
}

TEST(rfc2217_codec, modem_states_give_every_edge) {
  using lines = pc::modem_lines;
  using steps = std::vector<lines>;
  // NOTIFY-MODEMSTATE bits: 128 carrier detect, 64 ring indicator, 32 DSR, 16 CTS, 8 delta
  // carrier detect, 4 trailing-edge ring, 2 delta DSR, 1 delta CTS.
  const lines all_up{true, true, true, false};
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 16 | 32 | 128), steps{all_up});
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 64), (steps{{false, false, false, true}}));
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 32 | 1 | 8), (steps{{false, true, false, false}}))
      << "changes the state shows need no step between";
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 16 | 32 | 128 | 8), (steps{{true, true, false, false}, all_up}))
      << "DCD went down and up between two notifications";
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 16 | 32 | 128 | 2), (steps{{true, false, true, false}, all_up}))
      << "DSR went down and up";
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, 16 | 32 | 128 | 4), (steps{{true, true, true, true}, all_up}))
      << "a ring that began and ended";
  // NOTIFY-LINESTATE bits: 16 break, 8 framing, 4 parity, 2 overrun; 1 data ready, 32 and 64
  // the transmitter, 128 time-out are no errors of a character.
  EXPECT_EQ(host::rfc2217_rx_errors(4 | 16 | 1 | 32 | 64 | 128), pc::rx_parity_error | pc::rx_break);
  EXPECT_EQ(host::rfc2217_rx_errors(2 | 8), pc::rx_overrun | pc::rx_framing_error);
}

TEST(rfc2217_codec, settings_read_as_a_user_would_say_them) {
  EXPECT_EQ(host::rfc2217_describe(r::set_baudrate, 9600), "9600 baud");
  EXPECT_EQ(host::rfc2217_describe(r::set_datasize, 7), "7 data bits");
  EXPECT_EQ(host::rfc2217_describe(r::set_parity, 3), "even parity");
  EXPECT_EQ(host::rfc2217_describe(r::set_stopsize, 3), "1.5 stop bits");
  EXPECT_EQ(host::rfc2217_describe(r::set_control, 9), "DTR off");
  EXPECT_EQ(host::rfc2217_describe(r::set_control, 11), "RTS on");
  EXPECT_EQ(host::rfc2217_describe(r::set_control, 5), "break on");
  EXPECT_EQ(host::rfc2217_describe(r::set_control, 14), "no flow control in");
  EXPECT_EQ(host::rfc2217_describe(r::set_parity, 9), "parity 9");
}

}  // namespace
