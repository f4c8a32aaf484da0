// stationcfg in a pty against the stationsim program: part of a trunk, then trunk 1, each seen
// in the channel rows of the parameter window.
#include <string>

#include "tests/stationcfg/runner_process.h"

namespace {

std::string channel(int k) { return "Канал " + std::to_string(k); }

TEST(trunk_process, part_of_trunk_1_then_the_whole_of_it) {
  test::console_on_station c;
  ASSERT_TRUE(c.started());
  ASSERT_TRUE(c.connect()) << c.screen().screen_dump();
  ASSERT_TRUE(c.enter_password("123456")) << c.screen().screen_dump();

  // Positions 8 to 15 from trunk 1: 92 + 16 + 16 = 124 and on by 2; 0 to 7 emptied.
  ASSERT_TRUE(c.choose("ч", "Число каналов идущих подряд")) << c.screen().screen_dump();
  c.keys("1\r8\r8\r");
  ASSERT_TRUE(c.wait_for_value(c.channel_row + 8, channel(8), "124", 240000)) << c.screen().screen_dump();
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(c.value_after(c.channel_row + k, channel(k)), std::to_string(k < 8 ? 0 : 124 + 2 * (k - 8))) << k;
  ASSERT_TRUE(c.wait_until_done(30000));

  ASSERT_TRUE(c.choose("С", "Введите номер ствола")) << c.screen().screen_dump();
  c.keys("1\r");
  ASSERT_TRUE(c.wait_for_value(c.channel_row, channel(0), "92", 240000)) << c.screen().screen_dump();
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(c.value_after(c.channel_row + k, channel(k)), std::to_string(k < 8 ? 92 + 2 * k : 0)) << k;
}

}  // namespace
