// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg in a pty against the stationsim program: part of a trunk, then trunk 1, each seen
// in the channel rows of the parameter window.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_driver.h"
#include "tests/support/process_helpers.h"

namespace {

TEST(trunk_process, part_of_trunk_1_then_the_whole_of_it) {
  test::station_process sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  test::console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text("Канал 15"));
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.unlock("123456"));

  // Positions 8 to 15 from trunk 1: 92 + 16 + 16 = 124 and on by 2; 0 to 7 emptied.
  ASSERT_TRUE(c.command("part of trunk 1", test::menu::change_trunk_part, "Число каналов идущих подряд", "1\r8\r8\r",
                        test::trunk_list_ms));
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(c.value(test::channel_0 + k), std::to_string(k < 8 ? 0 : 124 + 2 * (k - 8))) << k;

  ASSERT_TRUE(c.command("trunk 1", test::menu::change_trunk, "Введите номер ствола", "1\r", test::trunk_list_ms));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(c.value(test::channel_0 + k), std::to_string(k < 8 ? 92 + 2 * k : 0)) << k;
}

}  // namespace
