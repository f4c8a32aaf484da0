// SPDX-License-Identifier: GPL-2.0-or-later
// The tick counter on INT 1Ch and the waits on it, on the virtual clock.
#include "linekit/ticks.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace linekit;

int earlier_hook_calls = 0;
void earlier_hook() { ++earlier_hook_calls; }

constexpr double tick_ms = 65536.0 * 1000 / 1193182;

class ticks_test : public test::machine_test {
 protected:
  void TearDown() override {
    tick_hook(0);
    machine_test::TearDown();
  }
};

TEST_F(ticks_test, the_hook_counts_ticks_and_chains_to_the_earlier_one) {
  earlier_hook_calls = 0;
  pc::dos_set_vector(user_tick_vector, earlier_hook);
  tick_hook(1);
  EXPECT_NE(pc::dos_get_vector(user_tick_vector), earlier_hook);
  EXPECT_EQ(tick_count(), 0u);
  run_for_ms(1000);
  EXPECT_GE(tick_count(), 18u);
  EXPECT_LE(tick_count(), 19u);
  EXPECT_EQ(earlier_hook_calls, int(tick_count()));
  tick_hook(0);
  EXPECT_EQ(pc::dos_get_vector(user_tick_vector), earlier_hook);
  uint32_t frozen = tick_count();
  run_for_ms(500);
  EXPECT_EQ(tick_count(), frozen);
}

TEST_F(ticks_test, timeout_over_across_the_wrap) {
  tick_hook(1);
  tick_preset(0xFFFFFFFAu);
  tick_timer t;
  timeout_start(t, 10);  // the deadline lies past the wrap, at 4
  struct step {
    uint32_t count;
    int over;
  };
  for (step s : {step{0xFFFFFFFAu, 0}, step{0xFFFFFFFFu, 0}, step{0, 0}, step{3, 0}, step{4, 1}, step{5, 1},
                 step{0x7FFFFFFFu, 1}}) {
    tick_preset(s.count);
    EXPECT_EQ(timeout_over(t), s.over) << "at count " << s.count;
  }
}

TEST_F(ticks_test, tick_delay_waits_the_ticks_across_the_wrap) {
  tick_hook(1);
  tick_preset(0xFFFFFFFDu);
  int64_t start = pc::now_us();
  tick_delay(7);
  double waited_ms = double(pc::now_us() - start) / 1000;
  EXPECT_EQ(tick_count(), 4u);
  EXPECT_GT(waited_ms, 6 * tick_ms);
  EXPECT_LE(waited_ms, 7 * tick_ms + 1);
}

TEST_F(ticks_test, a_zero_wait_is_over_at_once) {
  tick_hook(1);
  tick_timer t;
  int64_t start = pc::now_us();
  timeout_start(t, 0);
  EXPECT_EQ(timeout_over(t), 1);
  tick_delay(0);
  EXPECT_EQ(pc::now_us(), start);
}

}  // namespace
