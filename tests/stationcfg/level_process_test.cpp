// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg in a pty against the stationsim program: a new transmit level in its row.
#include <gtest/gtest.h>

#include "tests/support/console_driver.h"
#include "tests/support/process_helpers.h"

namespace {

TEST(level_process, a_new_transmit_level_shows_in_its_row) {
  test::station_process sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  test::console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text("Канал 15"));
  ASSERT_TRUE(c.connect());
  EXPECT_EQ(c.value(test::level_transmit), "128");
  ASSERT_TRUE(c.unlock("123456"));

  ASSERT_TRUE(c.command("transmit level 77", test::menu::change_tx_level, "Введите новый уровень передачи", "77\r",
                        test::restart_list_ms));
  EXPECT_EQ(c.value(test::level_transmit), "77");
}

}  // namespace
