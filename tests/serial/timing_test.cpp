// SPDX-License-Identifier: GPL-2.0-or-later
// The busy waits: tick rounding, the stop test, the clocks' steps, seconds across midnight.
#include <algorithm>
#include <functional>
#include <vector>

#include "serial/timing.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pc_waits.h"
#include "pc/power.h"

namespace {

using test::machine_test;

// The run-time clock's own formula on the DOS time of day; reading it this way is not a clock
// read of the program, so it does not move the machine on.
int32_t time_of_day_ms() {
  pc::dos_time t = pc::dos_get_time();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

uint32_t ticks() { return pc::bda_dword(pc::bda_tick_count); }
int64_t now_ms() { return pc::now_us() / 1000; }

void idle_for_ms(int64_t ms) {
  int64_t until = pc::now_us() + ms * 1000;
  while (pc::now_us() < until) pc::idle();
}

// Lets the millisecond clock move on, so that the next read of the program returns a new
// value at once.
void fresh_clock() {
  pc::rtl_clock_ms();
  idle_for_ms(60);
}

// Idles to the start of the next DOS second: the seconds clock has moved on too.
void next_second() {
  int second = pc::dos_get_time().second;
  while (pc::dos_get_time().second == second) pc::idle();
}

// A stop test that records each call: the machine time, the tick count and the clock.
struct stop_log {
  int calls = 0;
  int stop_on_call = 0;  // 0: never stop
  int32_t first_ms = 0;
  uint32_t first_tick = 0;
  std::vector<int64_t> at_us;
  std::vector<uint32_t> at_tick;
};
stop_log stops;

int16_t recording_stop() {
  if (stops.calls++ == 0) {
    stops.first_ms = time_of_day_ms();
    stops.first_tick = ticks();
  }
  stops.at_us.push_back(pc::now_us());
  stops.at_tick.push_back(ticks());
  return stops.stop_on_call != 0 && stops.calls >= stops.stop_on_call;
}

class serial_timing_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    stops = stop_log{};
  }
};

TEST_F(serial_timing_test, tick_wait_counts_whole_ticks_of_55_ms) {
  struct tick_case {
    int16_t ms;
    int ticks;
  };
  const tick_case cases[] = {{1, 1}, {30, 1}, {54, 1}, {55, 1}, {109, 1}, {110, 2}, {250, 4}, {1000, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    stops = stop_log{};
    fresh_clock();
    EXPECT_EQ(tick_wait(c.ms, recording_stop), 0);
    // The wait ends on the first clock step that reaches ticks * 55 ms; steps are 50 or 60 ms.
    int32_t waited = time_of_day_ms() - stops.first_ms;
    EXPECT_GE(waited, c.ticks * 55);
    EXPECT_LT(waited, c.ticks * 55 + 60);
    // A stop test before every look, in every tick of the wait (a stop that comes true ends the
    // wait within the tick), and no more than two in a tick: the wait does not spin the host.
    const uint32_t waited_ticks = ticks() - stops.first_tick;
    EXPECT_LE(uint32_t(stops.calls), 2 * waited_ticks);
    for (uint32_t k = 0; k < waited_ticks; ++k)
      EXPECT_NE(std::find(stops.at_tick.begin(), stops.at_tick.end(), stops.first_tick + k), stops.at_tick.end())
          << "no stop test in tick " << k;
    for (size_t i = 1; i < stops.at_us.size(); ++i) EXPECT_GE(stops.at_us[i], stops.at_us[i - 1]);
  }
}

TEST_F(serial_timing_test, tick_wait_negative_and_zero_return_without_stop_test_or_wait) {
  struct count_case {
    int16_t ms;
    int16_t result;
  };
  for (const auto& c : {count_case{-1, 1}, count_case{INT16_MIN, 1}, count_case{0, 0}}) {
    SCOPED_TRACE(c.ms);
    stops = stop_log{};
    int64_t t0 = pc::now_us();
    EXPECT_EQ(tick_wait(c.ms, recording_stop), c.result);
    EXPECT_EQ(stops.calls, 0);
    EXPECT_EQ(pc::now_us(), t0);
  }
}

TEST_F(serial_timing_test, stop_test_ends_the_wait_with_result_0) {
  stops.stop_on_call = 1;
  int64_t t0 = pc::now_us();
  EXPECT_EQ(tick_wait(1000, recording_stop), 0);
  EXPECT_EQ(stops.calls, 1);
  EXPECT_EQ(pc::now_us(), t0) << "stopped before the first look";

  stops = stop_log{};
  stops.stop_on_call = 3;
  fresh_clock();
  EXPECT_EQ(tick_wait(1000, recording_stop), 0);
  EXPECT_EQ(stops.calls, 3);
  EXPECT_LE(ticks() - stops.first_tick, 2u) << "two looks between three stop tests, not the wait's 18 ticks";
}

TEST_F(serial_timing_test, pause_ms_runs_its_full_time) {
  fresh_clock();
  int32_t start = time_of_day_ms();
  EXPECT_EQ(pause_ms(1000), 0);
  int32_t waited = time_of_day_ms() - start;
  EXPECT_GE(waited, 990);
  EXPECT_LT(waited, 1050);
  EXPECT_EQ(no_stop(), 0);

  int64_t t0 = pc::now_us();
  EXPECT_EQ(pause_ms(-5), 1);
  EXPECT_EQ(pause_ms(0), 0);
  EXPECT_EQ(pc::now_us(), t0);
}

TEST_F(serial_timing_test, delay_ms_rounds_up_to_the_clock_steps) {
  for (int16_t n : {int16_t(60), int16_t(120), int16_t(360), int16_t(600)}) {
    SCOPED_TRACE(n);
    fresh_clock();
    int32_t start = time_of_day_ms();
    delay_ms(n);
    int32_t waited = time_of_day_ms() - start;
    EXPECT_GE(waited, n);
    EXPECT_LT(waited, n + 60);
  }
}

TEST_F(serial_timing_test, delay_ms_of_zero_or_less_reads_the_clock_once) {
  for (int16_t n : {int16_t(0), int16_t(-1), int16_t(INT16_MIN)}) {
    SCOPED_TRACE(n);
    fresh_clock();
    pc::rtl_clock_ms();
    int64_t t0 = pc::now_us();
    delay_ms(n);
    // Its reading repeats the one before; a second would be a program spinning on the clock,
    // which waits for the next tick.
    EXPECT_EQ(pc::now_us(), t0);
  }
}

TEST_F(serial_timing_test, wait_seconds_ends_within_a_second_of_its_count) {
  for (int offset_ms : {0, 100, 450, 900, 990}) {
    SCOPED_TRACE(offset_ms);
    // Start at a chosen moment within a second.
    next_second();
    idle_for_ms(offset_ms);
    int64_t start = now_ms();
    wait_seconds(2);
    int64_t waited = now_ms() - start;
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 3000);
  }
}

TEST_F(serial_timing_test, wait_seconds_of_zero_or_less_does_not_pause) {
  for (int32_t n : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(n);
    pc::rtl_time();
    next_second();
    pc::rtl_time();
    int64_t t0 = pc::now_us();
    wait_seconds(n);
    EXPECT_EQ(pc::now_us(), t0);
  }
}

// Waits that follow one another begin in the tick where the one before ended, with a first
// reading that repeats the last one's final value; each takes the ticks a PC takes, not one more.
// The console's waits of a command line, one after another, from several starting counts.
TEST_F(serial_timing_test, waits_that_follow_one_another_each_take_their_own_ticks) {
  struct wait_case {
    const char* what;
    std::function<void()> run;
    std::function<int(int64_t)> pc_ticks;
  };
  const wait_case waits[] = {
      {"delay_ms(360)", [] { delay_ms(360); }, [](int64_t c) { return test::delay_ms_ticks(c, 360); }},
      {"delay_ms(120)", [] { delay_ms(120); }, [](int64_t c) { return test::delay_ms_ticks(c, 120); }},
      {"wait_seconds(1)", [] { wait_seconds(1); }, [](int64_t c) { return test::wait_seconds_ticks(c, 1); }},
      {"delay_ms(600)", [] { delay_ms(600); }, [](int64_t c) { return test::delay_ms_ticks(c, 600); }},
      {"wait_seconds(1)", [] { wait_seconds(1); }, [](int64_t c) { return test::wait_seconds_ticks(c, 1); }},
      {"wait_seconds(1)", [] { wait_seconds(1); }, [](int64_t c) { return test::wait_seconds_ticks(c, 1); }},
      {"delay_ms(120)", [] { delay_ms(120); }, [](int64_t c) { return test::delay_ms_ticks(c, 120); }},
      {"pause_ms(1000)", [] { pause_ms(1000); }, [](int64_t c) { return test::pause_ms_ticks(c, 1000); }},
      {"pause_ms(250)", [] { pause_ms(250); }, [](int64_t c) { return test::pause_ms_ticks(c, 250); }},
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    idle_for_ms(60);  // a new tick, and a different phase of the clock's steps for each round
    for (const auto& w : waits) {
      SCOPED_TRACE(w.what);
      const uint32_t before = ticks();
      w.run();
      EXPECT_EQ(int(ticks() - before), w.pc_ticks(before));
    }
  }
}

TEST(serial_midnight_test, waits_across_midnight_end_on_time) {
  pc::machine_config config = test::virtual_machine();
  config.calendar_start_s = test::test_calendar_start - 10 * 3600 + 86398;  // 23:59:58
  pc::power_on(config);
  pc::dos_date day = pc::dos_get_date();
  int64_t start = now_ms();
  wait_seconds(5);
  int64_t waited = now_ms() - start;
  // Within a second of its count, less the 0.147 s by which the DOS day (0x1800B0 ticks) ends
  // early: started at 23:59:57.98 by the count, a PC's wait ends after 71 ticks, 3.90 s.
  EXPECT_GE(waited, 4000 - 147);
  EXPECT_LE(waited, 6000);
  EXPECT_NE(pc::dos_get_date().day, day.day) << "the wait did cross midnight";

  // The millisecond clock goes on counting across midnight too (the DOS day ends a little
  // early, so the clock jumps by more than one step there).
  pc::power_on(config);
  idle_for_ms(1700);
  int32_t clock_start = time_of_day_ms();
  delay_ms(600);
  int32_t clock_waited = time_of_day_ms() + 86400000 - clock_start;
  EXPECT_EQ(pc::dos_get_time().hour, 0);
  EXPECT_GE(clock_waited, 600);
  EXPECT_LT(clock_waited, 660);
  pc::power_off();
}

}  // namespace
