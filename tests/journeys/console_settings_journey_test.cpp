// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg against the stationsim program over a pty, as a user changes the station's
// channels and levels. Each journey connects and unlocks first; the parameter window is checked
// whole, at its cells, after every command.
#include <gtest/gtest.h>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;
using notice_set = std::set<std::string>;

void set_channels(report& r, int first_value, int from, int count) {
  for (int k = 0; k < 16; ++k)
    r[size_t(channel_0 + k)] = k >= from && k < from + count ? std::to_string(first_value + 2 * (k - from)) : "0";
}

// Part of trunk 1 (the rest of the list emptied), then leave while connected.
TEST(console_journey, part_of_a_trunk) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.unlock("123456"));
  report want = station_defaults();
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));

  // Trunk 1 from position 2, three channels: 92 + 4 * 2 = 100, 102, 104; the rest emptied.
  ASSERT_TRUE(c.command("part of trunk 1", menu::change_trunk_part, "Число каналов идущих подряд", "1\r2\r3\r",
                        trunk_list_ms));
  set_channels(want, 100, 2, 3);
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), notice_set{});
  EXPECT_EQ(sim.count("AT%C0%C0"), 1 + 5);
  EXPECT_EQ(sim.count("AT%C100%C102"), 1);
  EXPECT_EQ(sim.count("AT%C104%C0"), 1);

  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
  EXPECT_EQ(sim.count("ATZ1     "), 2 + 1);
}

// The whole of trunk 22, the longest lines (two three-digit channels each): Канал 0-7 are 452
// to 466, 8-15 empty. (Trunk 1 is the simulated station's own list at its start.)
TEST(console_journey, the_whole_of_a_trunk) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.unlock("123456"));
  report want = station_defaults();
  want[password] = "ОТКРЫТ";

  ASSERT_TRUE(c.command("trunk 22", menu::change_trunk, "Введите номер ствола", "22\r", trunk_list_ms));
  set_channels(want, 452, 0, 8);
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), notice_set{});
  EXPECT_EQ(sim.count("AT%A"), 1);
  EXPECT_EQ(sim.count("AT%C452%C454"), 1);
  EXPECT_EQ(sim.count("AT%C464%C466"), 1);

  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
}

// The transmit, detection and gain levels, each stored by the station; disconnect (the
// station restarts with what it stored), leave.
TEST(console_journey, the_three_levels_survive_a_restart) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.unlock("123456"));
  report want = station_defaults();
  want[password] = "ОТКРЫТ";

  ASSERT_TRUE(c.command("the transmit level", menu::change_tx_level, "Введите новый уровень передачи", "77\r",
                        list_ms));
  want[level_transmit] = "77";
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.command("the detection level", menu::change_detect_level, "Введите новый уровень обнаружения",
                        "200\r", list_ms));
  want[level_detect] = "200";
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.command("the gain", menu::change_gain_level, "Введите новый уровень усиления", "5\r", list_ms));
  want[gain] = "5";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), notice_set{});
  EXPECT_EQ(sim.count("AT&W"), 3);

  ASSERT_TRUE(c.command("disconnecting", menu::disconnect, "", "", connect_ms));
  want[password] = "LOCKED";
  EXPECT_TRUE(c.shows(want));

  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
}

}  // namespace
