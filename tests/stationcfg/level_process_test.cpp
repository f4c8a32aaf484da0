// stationcfg in a pty against the stationsim program: a new transmit level in its row.
#include "tests/stationcfg/runner_process.h"

namespace {

TEST(level_process, a_new_transmit_level_shows_in_its_row) {
  test::console_on_station c;
  ASSERT_TRUE(c.started());
  ASSERT_TRUE(c.connect()) << c.screen().screen_dump();
  EXPECT_EQ(c.value_after(c.tx_level_row, "Уровень передачи"), "128");
  ASSERT_TRUE(c.enter_password("123456")) << c.screen().screen_dump();

  ASSERT_TRUE(c.choose("р", "Введите новый уровень передачи")) << c.screen().screen_dump();
  c.keys("77\r");
  ASSERT_TRUE(c.wait_for_value(c.tx_level_row, "Уровень передачи", "77", 120000)) << c.screen().screen_dump();
}

}  // namespace
