// SPDX-License-Identifier: GPL-2.0-or-later
// "+++": held out of the command line and answered "Ok" after a guard time of silence.
#include <gtest/gtest.h>

#include <string>

#include "tests/stationsim/station_driver.h"

namespace {

using test::ms;
using test::station_driver;

const std::string ok = "\r\nOk\r\n";
const int64_t char_us = stationsim::char_time_us({4800, 8, 'N', 1});

TEST(station_escape, plus_plus_plus_after_silence_is_answered_after_the_guard_time) {
  station_driver d;
  d.run_until(1040 * ms);
  d.send("+++", 1 * ms);
  int64_t last_plus = d.now;
  d.settle();
  EXPECT_EQ(d.text(), "+++" + ok);
  // "Ok" framing starts one guard time after the last '+'.
  ASSERT_EQ(d.out.size(), 3 + ok.size());
  EXPECT_EQ(d.out[3].at_us, last_plus + 1000 * ms + char_us);
}

TEST(station_escape, the_hang_up_of_the_terminal) {
  // "+++", then about 2.47 s later "ATH0" CR: both answered.
  station_driver d;
  d.exchange("ATDT5551\r");
  d.run_until(d.now + 1040 * ms);
  d.send("+++", 0);
  d.run_until(d.now + 2470 * ms);
  std::string escape = d.text();
  d.out.clear();
  EXPECT_EQ(escape, "+++" + ok);
  EXPECT_EQ(d.exchange("ATH0\r"), "ATH0\r" + ok);
  EXPECT_EQ(d.station.state().call, stationsim::call_state::searching);
}

TEST(station_escape, never_part_of_a_command_line) {
  station_driver d;
  d.send("AT", 1 * ms);
  d.run_until(d.now + 1100 * ms);
  d.send("+++", 1 * ms);
  d.run_until(d.now + 1100 * ms);
  d.send("\\S\r", 1 * ms);
  d.settle();
  std::string all = d.text();
  EXPECT_TRUE(all.starts_with("AT+++" + ok + "\\S\r\r\nMODEL")) << all;
  EXPECT_TRUE(all.ends_with(ok));
}

TEST(station_escape, pluses_that_break_the_pattern_stay_in_the_line) {
  struct c {
    const char* what;
    int64_t before_ms, gap_ms, after_ms;
    std::string then;
    std::string reply;
  };
  const c cases[] = {
      {"no silence before", 10, 1, 10, "\r", "\r\nERROR\r\n"},             // line "+++"
      {"a pause inside", 1100, 1100, 10, "\r", "\r\nERROR\r\n"},          // line "+++"
      {"a byte too soon after", 1100, 1, 500, "\r", "\r\nERROR\r\n"},     // line "+++"
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    station_driver d;
    d.exchange("ATH0\r");
    d.run_until(d.now + k.before_ms * ms);
    d.send("+++", k.gap_ms * ms);
    d.run_until(d.now + k.after_ms * ms);
    d.send(k.then);
    d.settle();
    EXPECT_EQ(d.text(), "+++" + k.then + k.reply);
  }
}

TEST(station_escape, a_single_plus_inside_a_command) {
  station_driver d;
  d.unlock();
  d.run_until(d.now + 2000 * ms);
  EXPECT_EQ(d.exchange("AT+E345\n\r"), "AT+E345\n\r" + ok);
  EXPECT_EQ(d.station.state().live.aon_number, 345);
  d.run_until(d.now + 2000 * ms);
  EXPECT_EQ(d.exchange("+AT\r"), "+AT\r\r\nERROR\r\n") << "a plus after silence, then the line";
}

TEST(station_escape, guard_time_option_and_zero_switches_it_off) {
  stationsim::station_config c;
  c.guard_ms = 200;
  station_driver d(c);
  d.run_until(300 * ms);
  d.send("+++", 1 * ms);
  int64_t last = d.now;
  d.settle();
  ASSERT_EQ(d.out.size(), 3 + ok.size());
  EXPECT_EQ(d.out[3].at_us, last + 200 * ms + char_us);

  c.guard_ms = 0;
  station_driver off(c);
  off.run_until(5000 * ms);
  off.send("+++", 1 * ms);
  off.settle();
  EXPECT_EQ(off.text(), "+++");
  EXPECT_EQ(off.exchange("\r"), "\r\r\nERROR\r\n");
}

}  // namespace
