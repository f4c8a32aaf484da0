// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg with COM1 on ser2net, which serves the stationsim program's pty on the loopback as a
// raw TCP port (tcp:) or through its Telnet accepter with Com Port Control (rfc2217:): the
// station is found through the network serial server, its report shows, a password unlocks it,
// a level is set, and the leave resets it over the same road.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"
#include "tests/stationctl/ctl_process.h"

namespace {

using namespace journeys;

struct road {
  const char* what;
  ser2net::accepter accepter;
  const char* scheme;
};

void PrintTo(const road& r, std::ostream* os) { *os << r.what; }

class ser2net_journey : public ::testing::TestWithParam<road> {};

TEST_P(ser2net_journey, the_console_works_the_station_through_ser2net) {
  const road& r = GetParam();
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  ser2net server(sim.pty_path(), r.accepter);
  ASSERT_TRUE(server.ok()) << server.problem();

  console c(std::string(r.scheme) + "127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  report want = station_defaults();
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.unlock("123456"));
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.command("the transmit level", menu::change_tx_level, "Введите новый уровень передачи", "77\r",
                        list_ms));
  want[level_transmit] = "77";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), std::set<std::string>{});

  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
  // Every setting the console made is one the server took: nothing to tell (the format
  // written in passing on the way out is no setting).
  const std::string& out = c.pty().raw_output();
  const size_t told = out.find("the remote port took");
  EXPECT_EQ(told, std::string::npos) << out.substr(std::min(told, out.size()));
  EXPECT_EQ(sim.count("ATZ1     "), 2 + 1);
  EXPECT_EQ(sim.count("AT\\S"), 1 + 1) << "the report, asked for again after the level change";
}

INSTANTIATE_TEST_SUITE_P(roads, ser2net_journey,
                         ::testing::Values(road{"raw_tcp", ser2net::accepter::raw_tcp, "tcp:"},
                                           road{"rfc2217", ser2net::accepter::rfc2217, "rfc2217:"}),
                         [](const ::testing::TestParamInfo<road>& info) { return std::string(info.param.what); });

// Another client holds ser2net's port: ser2net lets the second connection go at once, and
// stationctl says so, with the server's address, before it says it found no station.
TEST_P(ser2net_journey, a_port_another_client_holds_is_said_to_be_closed_before_no_station) {
  const road& r = GetParam();
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  ser2net server(sim.pty_path(), r.accepter);
  ASSERT_TRUE(server.ok()) << server.problem();
  held_connection other(server.port());
  ASSERT_TRUE(other.ok());
  const std::string mapping = std::string(r.scheme) + "127.0.0.1:" + std::to_string(server.port());
  test::ctl_process ctl({"--line", mapping, "report"});
  EXPECT_EQ(ctl.finish(120000), 2) << ctl.err();
  const std::string& err = ctl.err();
  const size_t closed = err.find(mapping + ": the server closed the connection at once");
  const size_t none = err.find("no station found on COM1");
  ASSERT_NE(closed, std::string::npos) << err;
  ASSERT_NE(none, std::string::npos) << err;
  EXPECT_LT(closed, none) << err;
}

}  // namespace
