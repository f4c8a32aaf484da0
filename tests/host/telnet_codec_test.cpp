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

TEST(rfc2217_codec, commands_encode_and_decode) {
  struct codec_case {
    host::rfc2217_command command;
    std::string payload;  // the subnegotiation's payload after option 44
  };
  const codec_case cases[] = {
      {{r::set_baudrate, 9600}, bytes({1, 0, 0, 0x25, 0x80})},
      {{r::set_baudrate + r::server_offset, 0xFF00FF}, bytes({101, 0, 0xFF, 0, 0xFF})},
      {{r::set_datasize, 7}, bytes({2, 7})},
      {{r::set_control, r::dtr_off}, bytes({5, 12})},
      {{r::set_modemstate_mask, 0xFF}, bytes({11, 0xFF})},
      {{r::notify_modemstate + r::server_offset, 0x80}, bytes({107, 0x80})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.command.code));
    EXPECT_EQ(host::rfc2217_encode(c.command), host::telnet_subnegotiation(44, c.payload));
    auto back = host::rfc2217_decode(c.payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.command);
  }
  EXPECT_FALSE(host::rfc2217_decode(""));
  EXPECT_FALSE(host::rfc2217_decode(bytes({101, 0, 0, 0x25})));
  EXPECT_FALSE(host::rfc2217_decode(bytes({107})));
}

TEST(rfc2217_codec, a_uart_format_becomes_four_commands) {
  using cmds = std::vector<host::rfc2217_command>;
  EXPECT_EQ(host::rfc2217_format_commands({9600, 7, 'E', 1}),
            (cmds{{r::set_baudrate, 9600}, {r::set_datasize, 7}, {r::set_parity, 3}, {r::set_stopsize, 1}}));
  EXPECT_EQ(host::rfc2217_format_commands({115200, 8, 'O', 2}),
            (cmds{{r::set_baudrate, 115200}, {r::set_datasize, 8}, {r::set_parity, 2}, {r::set_stopsize, 2}}));
  EXPECT_EQ(host::rfc2217_format_commands({300, 5, 'M', 2}),
            (cmds{{r::set_baudrate, 300}, {r::set_datasize, 5}, {r::set_parity, 4}, {r::set_stopsize, 3}}));
  EXPECT_EQ(host::rfc2217_format_commands({0, 8, 'S', 1}),
            (cmds{{r::set_datasize, 8}, {r::set_parity, 5}, {r::set_stopsize, 1}}))
      << "no speed before the divisor is programmed";
}

TEST(rfc2217_codec, control_values_fall_into_their_groups) {
  using g = r::control_group;
  const std::pair<uint8_t, g> cases[] = {
      {0, g::none}, {1, g::outbound_flow}, {3, g::outbound_flow}, {7, g::none}, {8, g::brk}, {9, g::brk},
      {10, g::none}, {11, g::dtr}, {12, g::dtr}, {13, g::none}, {14, g::rts}, {15, g::rts}, {16, g::none},
      {17, g::inbound_flow}, {19, g::inbound_flow}, {20, g::none},
  };
  for (auto [value, group] : cases) EXPECT_EQ(r::group_of(value), group) << int(value);
}

TEST(rfc2217_codec, modem_states_give_every_edge) {
  using lines = pc::modem_lines;
  using steps = std::vector<lines>;
  const lines all_up{true, true, true, false};
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, r::ms_cts | r::ms_dsr | r::ms_dcd), steps{all_up});
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, r::ms_dsr | r::ms_delta_cts | r::ms_delta_dcd),
            (steps{{false, true, false, false}}))
      << "changes the state shows need no step between";
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, r::ms_cts | r::ms_dsr | r::ms_dcd | r::ms_delta_dcd),
            (steps{{true, true, false, false}, all_up}))
      << "DCD went down and up between two notifications";
  EXPECT_EQ(host::rfc2217_modem_steps(all_up, r::ms_cts | r::ms_dsr | r::ms_dcd | r::ms_ri_trailing),
            (steps{{true, true, true, true}, all_up}))
      << "a ring that began and ended";
  EXPECT_EQ(host::rfc2217_rx_errors(r::ls_parity | r::ls_break | 0x01 | 0x60), pc::rx_parity_error | pc::rx_break)
      << "data ready and transmitter bits are not errors";
}

TEST(rfc2217_codec, settings_read_as_a_user_would_say_them) {
  EXPECT_EQ(host::rfc2217_describe(r::set_baudrate, 9600), "9600 baud");
  EXPECT_EQ(host::rfc2217_describe(r::set_datasize, 7), "7 data bits");
  EXPECT_EQ(host::rfc2217_describe(r::set_parity, 3), "even parity");
  EXPECT_EQ(host::rfc2217_describe(r::set_stopsize, 3), "1.5 stop bits");
  EXPECT_EQ(host::rfc2217_describe(r::set_control, r::dtr_off), "DTR off");
  EXPECT_EQ(host::rfc2217_describe(r::set_parity, 9), "parity 9");
}

}  // namespace
