// stationcfg in a pty against the stationsim program: connect, enter the password, switch АОН
// and see the АОН row follow.
#include "tests/stationcfg/runner_process.h"

namespace {

TEST(access_process, the_password_unlocks_and_aon_switches_on_and_off) {
  test::console_on_station c;
  ASSERT_TRUE(c.started());
  ASSERT_TRUE(c.connect()) << c.screen().screen_dump();
  EXPECT_EQ(c.value_after(c.aon_row, "АОН"), "ВЫКЛЮЧ");
  EXPECT_EQ(c.value_after(c.password_row, "Пароль"), "LOCKED");

  ASSERT_TRUE(c.enter_password("123456")) << c.screen().screen_dump();
  EXPECT_EQ(c.screen().screen_dump().find("123456"), std::string::npos) << "the password never shows";

  ASSERT_TRUE(c.choose("А", "Отрабатывается команда")) << c.screen().screen_dump();
  ASSERT_TRUE(c.wait_for_value(c.aon_row, "АОН", "ON", 120000)) << c.screen().screen_dump();
  EXPECT_EQ(c.value_after(c.password_row, "Пароль"), "ОТКРЫТ") << "unlocked again after the restart";
  ASSERT_TRUE(c.wait_until_done(30000));

  ASSERT_TRUE(c.choose("А", "Отрабатывается команда")) << c.screen().screen_dump();
  ASSERT_TRUE(c.wait_for_value(c.aon_row, "АОН", "ВЫКЛЮЧ", 120000)) << c.screen().screen_dump();
}

}  // namespace
