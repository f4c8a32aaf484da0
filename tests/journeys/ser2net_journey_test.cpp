// stationcfg with COM1 on tcp: to ser2net, which serves the stationsim program's pty as a raw
// TCP port on the loopback: the station is found through the network serial server, its report
// shows, a password unlocks it, and the leave resets it over the same road.
#include <gtest/gtest.h>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;

TEST(ser2net_journey, the_console_finds_the_station_through_ser2net) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  ser2net server(sim.pty_path());
  ASSERT_TRUE(server.ok()) << server.problem();

  console c("tcp:127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  report want = station_defaults();
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.unlock("123456"));
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), std::set<std::string>{});

  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
  EXPECT_EQ(sim.count("ATZ1     "), 2 + 1);
  EXPECT_EQ(sim.count("AT\\S"), 1);
}

}  // namespace
