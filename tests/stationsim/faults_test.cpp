// SPDX-License-Identifier: GPL-2.0-or-later
// Timing and the fault options, on explicit times.
#include <gtest/gtest.h>

#include <string>

#include "tests/stationsim/station_driver.h"

namespace {

using stationsim::station_config;
using test::ms;
using test::station_driver;

const std::string ok = "\r\nOk\r\n";
const int64_t char_us = stationsim::char_time_us({4800, 8, 'N', 1});

TEST(station_timing, character_times) {
  EXPECT_EQ(char_us, 2083);  // 10 bits at 4800 baud
  EXPECT_EQ(stationsim::char_time_us({9600, 8, 'N', 1}), 1042);
  EXPECT_EQ(stationsim::char_time_us({4800, 7, 'E', 2}), 2292);  // 11 bits
}

TEST(station_timing, echo_after_the_echo_delay_and_reply_paced_at_the_line_speed) {
  station_driver d;
  d.run_until(100 * ms);
  d.send("AT\r", 360 * ms);  // as the console sends: one byte per 360 ms
  d.settle();
  ASSERT_EQ(d.text(), "AT\r" + ok);
  EXPECT_EQ(d.out[0].at_us, 100 * ms + 5 * ms + char_us);
  EXPECT_EQ(d.out[1].at_us, 460 * ms + 5 * ms + char_us);
  EXPECT_EQ(d.out[2].at_us, 820 * ms + 5 * ms + char_us);
  for (size_t i = 3; i < d.out.size(); ++i) EXPECT_EQ(d.out[i].at_us - d.out[i - 1].at_us, char_us) << i;
}

TEST(station_timing, echoes_of_fast_input_queue_at_the_line_speed) {
  station_driver d;
  d.send("ATATAT", 0);
  d.settle();
  ASSERT_EQ(d.out.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(d.out[i].at_us, 5 * ms + int64_t(i + 1) * char_us);
}

TEST(station_timing, next_event_says_when_the_next_byte_is_there) {
  station_driver d;
  d.station.receive('A', 0);
  EXPECT_EQ(d.station.next_event_us(), 5 * ms + char_us);
  uint8_t ch;
  EXPECT_FALSE(d.station.take_output(ch, 5 * ms + char_us - 1));
  EXPECT_TRUE(d.station.take_output(ch, 5 * ms + char_us));
  EXPECT_EQ(ch, 'A');
  EXPECT_EQ(d.station.next_event_us(), stationsim::no_event);
  EXPECT_FALSE(d.station.busy());
}

// Report requests back to back, faster than the reports can go out: the station loses input
// rather than queue without end, and falls quiet once it has sent what it kept.
TEST(station_timing, a_peer_that_never_waits_cannot_make_it_queue_without_end) {
  station_driver d;
  const std::string request = "AT\\S\r";
  int64_t t = 0;
  for (int i = 0; i < 2000; ++i)
    for (char c : request) d.station.receive(uint8_t(c), t += char_us);
  size_t sent = 0;
  for (int64_t at = d.station.next_event_us(); at != stationsim::no_event; at = d.station.next_event_us()) {
    uint8_t ch;
    while (d.station.take_output(ch, at)) ++sent;
  }
  EXPECT_FALSE(d.station.busy());
  // 2000 reports would be well over a megabyte: beyond what the line carried while the
  // requests came in, no more than the bound and the report under way is left to send.
  EXPECT_LT(sent, size_t(t / char_us) + stationsim::output_backlog_max + 2 * 1024);
}

TEST(station_faults, late_echo) {
  station_config c;
  c.echo_delay_ms = 400;
  station_driver d(c);
  d.send("AT\r", 360 * ms);
  d.settle();
  ASSERT_EQ(d.text(), "AT\r" + ok);
  EXPECT_EQ(d.out[0].at_us, 400 * ms + char_us);
  EXPECT_EQ(d.out[1].at_us, 760 * ms + char_us);
}

TEST(station_faults, no_echo_still_answers) {
  station_config c;
  c.fault.no_echo = true;
  station_driver d(c);
  EXPECT_EQ(d.exchange("AT\r"), ok);
  EXPECT_EQ(d.exchange("AT\"N5\r"), ok);
  EXPECT_EQ(d.station.state().live.current_channel, 5);
}

TEST(station_faults, wrong_echo_every_nth_byte) {
  station_config c;
  c.fault.wrong_echo_every = 3;
  station_driver d(c);
  // Only the echo is wrong: the station itself took the right byte.
  EXPECT_EQ(d.exchange("ATH0\r"), std::string("AT") + char('H' ^ 1) + "0\r" + ok);
  EXPECT_EQ(d.exchange("A\r"), std::string(1, char('A' ^ 1)) + "\r\r\nERROR\r\n");
}

TEST(station_faults, silence_after_n_commands) {
  station_config c;
  c.fault.silence_after = 2;
  station_driver d(c);
  EXPECT_EQ(d.exchange("AT\r"), "AT\r" + ok);
  EXPECT_EQ(d.exchange("\r"), "\r") << "an empty line is no command";
  EXPECT_EQ(d.exchange("AT\r"), "AT\r" + ok);
  EXPECT_EQ(d.exchange("AT\r"), "");
  EXPECT_TRUE(d.station.silent());
}

TEST(station_faults, silence_after_the_probe_still_gives_its_restart_report) {
  station_config c;
  c.fault.silence_after = 1;
  station_driver d(c);
  std::string probe = d.exchange("ATZ1     \n\r");
  EXPECT_TRUE(probe.starts_with("ATZ1     \n\r\r\nMODEL"));
  EXPECT_EQ(d.exchange("ATZ1     \n\r"), "");
}

TEST(station_faults, replies_in_bursts) {
  station_config c;
  c.fault.burst_pause_ms = 100;
  c.fault.burst_size = 4;
  station_driver d(c);
  d.send("AT\\S\r", 0);
  d.settle();
  const size_t echo = 5;
  ASSERT_GT(d.out.size(), echo + 12);
  for (size_t i = echo + 1; i < d.out.size(); ++i) {
    int64_t gap = d.out[i].at_us - d.out[i - 1].at_us;
    bool burst_start = (i - echo) % 4 == 0;
    EXPECT_EQ(gap, burst_start ? 100 * ms + char_us : char_us) << i;
  }
  // The echo itself is not held back.
  for (size_t i = 1; i < echo; ++i) EXPECT_EQ(d.out[i].at_us - d.out[i - 1].at_us, char_us);
}

std::string garbled_session(uint32_t ppm, uint64_t seed) {
  station_config c;
  c.fault.garbage_ppm = ppm;
  c.fault.seed = seed;
  station_driver d(c);
  return d.exchange("AT\\S\n\r");
}

TEST(station_faults, garbage_is_random_but_repeatable) {
  std::string clean = garbled_session(0, 1);
  std::string a = garbled_session(100000, 7);  // one byte in ten
  EXPECT_EQ(a, garbled_session(100000, 7));
  EXPECT_NE(a, garbled_session(100000, 8));
  ASSERT_EQ(a.size(), clean.size());
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != clean[i];
  EXPECT_GT(differ, clean.size() / 20);
  EXPECT_LT(differ, clean.size() / 5);
  std::string all = garbled_session(1000000, 3);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_NE(all[i], clean[i]) << i;
}

TEST(station_faults, station_speed_paces_its_output) {
  station_config c;
  c.format.baud = 9600;
  station_driver d(c);
  d.send("AT\r", 0);
  d.settle();
  for (size_t i = 1; i < d.out.size(); ++i) EXPECT_EQ(d.out[i].at_us - d.out[i - 1].at_us, 1042);
}

}  // namespace
