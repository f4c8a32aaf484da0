// SPDX-License-Identifier: GPL-2.0-or-later
// term with COM1 on the test's RFC 2217 server, which records every Com Port Control command:
// the start-up settings and lines, Alt-P's format, Alt-H's DTR drop answered by the carrier
// going (and without that, the escape and ATH0), and the settings sent again, before any
// data, after the server dropped the connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/faults/programs.h"
#include "tests/host/rfc2217_server.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;
using test::com_command;
namespace r = test::rfc;

constexpr const char* key_alt_h = "\x1b" "h";
constexpr const char* key_alt_p = "\x1b" "p";

// Whether the commands after the first n hold want in that order (others may come between).
bool holds_in_order(const test::rfc2217_server& server, size_t n, const std::vector<com_command>& want) {
  auto got = server.commands_after(n);
  auto at = got.begin();
  for (const auto& w : want) {
    at = std::find(at, got.end(), w);
    if (at == got.end()) return false;
    ++at;
  }
  return true;
}

const std::vector<com_command> start_settings{
    {r::set_baudrate, 4800}, {r::set_datasize, 8}, {r::set_parity, r::parity_none}, {r::set_stopsize, r::stop_1},
    {r::set_control, r::dtr_on}, {r::set_control, r::rts_on},
};

TEST(rfc2217_term_journey, lines_and_settings_reach_the_remote_port) {
  test::rfc2217_server server;
  session t(faults::in_pty("term", "rfc2217:" + server.target()), {"Invalid parameters"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  ASSERT_TRUE(server.wait([&] { return holds_in_order(server, 0, start_settings); })) << "term's 4800N81, DTR and RTS";

  // Alt-H with a carrier that stays: DTR low a while, then the escape and ATH0.
  size_t n = server.commands().size();
  t.keys(key_alt_h);
  ASSERT_TRUE(server.wait([&] { return server.data().find("+++ATH0\r") != std::string::npos; }, 10000))
      << server.data();
  EXPECT_TRUE(holds_in_order(server, n, {{r::set_control, r::dtr_off}, {r::set_control, r::dtr_on}}));
  ASSERT_TRUE(t.wait_text("Modem does not respond")) << "nobody answers the ATH0";
  t.keys("\r");

  // Alt-H with a remote modem that drops its carrier with DTR: term sees DCD go in the
  // server's NOTIFY-MODEMSTATE and is done at once, with no escape.
  server.carrier_follows_dtr(true);
  ASSERT_TRUE(t.wait("the message closed", [&] { return t.pty().screen_dump().find("Modem does not respond") == std::string::npos; }, 3000));
  n = server.commands().size();
  const size_t sent = server.data().size();
  t.keys(key_alt_h);
  ASSERT_TRUE(server.wait([&] {
    return holds_in_order(server, n, {{r::set_control, r::dtr_off}, {r::set_control, r::dtr_on}});
  })) << "DTR back up";
  t.pty().pump(2000);  // longer than the DTR wait and the guard time before an escape
  EXPECT_EQ(server.data().substr(sent), "") << "no escape: the carrier went";

  // Alt-P: the new format.
  n = server.commands().size();
  t.keys(key_alt_p);
  ASSERT_TRUE(t.wait_text("Enter parameters"));
  t.keys("9600e71\r");
  ASSERT_TRUE(server.wait([&] {
    return holds_in_order(server, n, {{r::set_baudrate, 9600}, {r::set_datasize, 7}, {r::set_parity, r::parity_even},
                                      {r::set_stopsize, r::stop_1}});
  }));

  // The connection lost and made again: the settings and lines first, then what is typed.
  server.drop();
  ASSERT_TRUE(server.wait([&] { return server.connections() == 2; }, 10000)) << "term connects again";
  ASSERT_TRUE(server.wait([&] {
    return holds_in_order(server, n + 4, {{r::set_baudrate, 9600}, {r::set_datasize, 7}, {r::set_parity, r::parity_even},
                                          {r::set_stopsize, r::stop_1}, {r::set_control, r::dtr_on},
                                          {r::set_control, r::rts_on}});
  }));
  const size_t resent = server.commands().size();
  const size_t before = server.data().size();
  t.keys("Z");
  ASSERT_TRUE(server.wait([&] { return server.data().size() > before; }));
  EXPECT_EQ(server.data().substr(before), "Z");
  for (size_t i = n + 4; i < resent; ++i) EXPECT_LE(server.data_before(i), before) << "command " << i;

  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  EXPECT_TRUE(holds_in_order(server, resent, {{r::set_control, r::dtr_off}})) << "the line let go";
}

}  // namespace
