// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg in a pty against the stationsim program: connect, enter the password, switch АОН
// and see the АОН row follow.
#include <gtest/gtest.h>

#include "tests/support/console_driver.h"
#include "tests/support/process_helpers.h"

namespace {

TEST(access_process, the_password_unlocks_and_aon_switches_on_and_off) {
  test::station_process sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  test::console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text("Канал 15"));
  ASSERT_TRUE(c.connect());
  EXPECT_EQ(c.value(test::aon), "ВЫКЛЮЧ");
  EXPECT_EQ(c.value(test::password), "LOCKED");

  ASSERT_TRUE(c.unlock("123456"));
  EXPECT_EQ(c.value(test::password), "ОТКРЫТ");
  EXPECT_EQ(c.pty().screen_dump().find("123456"), std::string::npos) << "the password never shows";

  ASSERT_TRUE(c.command("АОН on", test::menu::toggle_aon, "", "", test::restart_list_ms));
  EXPECT_EQ(c.value(test::aon), "ON");
  EXPECT_EQ(c.value(test::password), "ОТКРЫТ") << "unlocked again after the restart";

  ASSERT_TRUE(c.command("АОН off", test::menu::toggle_aon, "", "", test::restart_list_ms));
  EXPECT_EQ(c.value(test::aon), "ВЫКЛЮЧ");
}

}  // namespace
