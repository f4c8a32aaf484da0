// SPDX-License-Identifier: GPL-2.0-or-later
// term at rest on the virtual clock, at each speed the line kit takes, for a minute up to a day,
// and then one byte down the line: it is on the screen within a frame of the moment a PC's
// UART presents it, the tick counter has heard every tick of the rest, and the machine's
// catch-up on the rest costs the same few steps however long the rest was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linekit/line.h"
#include "linekit/ticks.h"
#include "pc/machine.h"
#include "tests/term/term_fixture.h"

namespace {

// The PC's timer: 1193182 Hz divided by 65536; the 16550's receive time-out: four character
// times after the last character; one frame of a 60 Hz screen.
constexpr int64_t timer_hz_numerator = 1193182, timer_hz_denominator = 65536;
constexpr int fifo_timeout_chars = 4;
constexpr int64_t frame_us = 1000000 / 60;
// Brought up to date, however long the rest: a fixed handful of steps, never one per tick.
constexpr int catch_up_steps_limit = 16;

int64_t ticks_by(int64_t t_us) { return t_us * timer_hz_numerator / (timer_hz_denominator * 1000000); }

// A device with nothing of its own to do: how often the machine brings every device up to date.
struct step_meter : pc::device {
  int steps = 0;
  void advance(int64_t) override { ++steps; }
};

struct rest_case {
  uint32_t speed;
  int64_t rest_s;
};

void PrintTo(const rest_case& c, std::ostream* os) { *os << c.speed << " baud, " << c.rest_s << " s"; }

class term_rest : public test::term_test, public ::testing::WithParamInterface<rest_case> {
 protected:
  static bool z_on_screen() {
    for (int r = 0; r < 24; ++r)
      if (row(r).find('Z') != std::string::npos) return true;
    return false;
  }
};

TEST_P(term_rest, a_byte_after_the_rest_is_on_the_screen_within_a_frame) {
  const rest_case& c = GetParam();
  com1->lines_fixed = true;  // a pty's: no modem-line queries to wake the rest
  ASSERT_EQ(start({}), 0);
  const std::string params = std::to_string(c.speed) + "N81";
  ASSERT_EQ(linekit::line_setup(*term::port, params), linekit::line_ok) << params;
  for (int i = 0; i < 4; ++i) term::main_loop_pass();  // the start's own waits are over
  ASSERT_FALSE(z_on_screen());

  auto& meter = pc::attach_device(std::make_unique<step_meter>());
  const int64_t rest_from = pc::now_us();
  const uint32_t ticks_from = linekit::tick_count();
  const int64_t byte_at = rest_from + c.rest_s * 1000000;
  test::queue_bytes(*com1, byte_at, "Z");
  // 8 data bits, a start and a stop bit: ten bit times a character.
  const int64_t presented_at = byte_at + fifo_timeout_chars * 10 * 1000000 / c.speed;
  const int64_t waits_from = pc::idle_waits();
  while (!z_on_screen() && pc::now_us() <= presented_at + frame_us) term::main_loop_pass();

  EXPECT_TRUE(z_on_screen()) << "at " << pc::now_us() - byte_at << " us after the byte";
  EXPECT_LE(pc::now_us(), presented_at + frame_us);
  EXPECT_EQ(int64_t(linekit::tick_count() - ticks_from), ticks_by(pc::now_us()) - ticks_by(rest_from))
      << "every tick of the rest counted";
  EXPECT_LE(meter.steps, catch_up_steps_limit) << "the devices brought up to date " << meter.steps << " times";
  EXPECT_LE(pc::idle_waits() - waits_from, 3) << "one wait for the byte, one for its time-out";
}

std::vector<rest_case> every_speed_and_rest() {
  std::vector<rest_case> cases;
  for (uint32_t speed : {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
    for (int64_t rest_s : {60, 600, 3600, 24 * 3600}) cases.push_back({speed, rest_s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(speeds_and_rests, term_rest, ::testing::ValuesIn(every_speed_and_rest()),
                         [](const ::testing::TestParamInfo<rest_case>& info) {
                           return std::to_string(info.param.speed) + "_baud_" + std::to_string(info.param.rest_s) + "_s";
                         });

}  // namespace
