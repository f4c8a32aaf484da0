// SPDX-License-Identifier: GPL-2.0-or-later
// The station as the wire of an emulated COM port, driven with the times a UART would give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stationsim/sim_wire.h"

namespace {

constexpr int64_t ms = 1000;
const int64_t char_us = stationsim::char_time_us({4800, 8, 'N', 1});

struct received {
  pc::rx_char c;
  int64_t at_us;
};

// Plays the UART: sends each byte at its time and takes whatever the wire has at the times it
// names, up to `until`.
std::vector<received> play(pc::wire& w, const std::vector<std::pair<int64_t, uint8_t>>& script, int64_t until) {
  std::vector<received> got;
  size_t next = 0;
  int64_t now = 0;
  for (;;) {
    int64_t t = w.outlook().next_char_us;
    if (next < script.size()) t = std::min(t, script[next].first);
    if (t > until) break;
    now = std::max(now, t);
    pc::rx_char c;
    while (w.receive(c, now)) got.push_back({c, now});
    while (next < script.size() && script[next].first <= now) w.transmit(script[next++].second, now);
  }
  return got;
}

std::vector<std::pair<int64_t, uint8_t>> line_at(int64_t start, const std::string& bytes, int64_t gap) {
  std::vector<std::pair<int64_t, uint8_t>> s;
  for (size_t i = 0; i < bytes.size(); ++i) s.push_back({start + int64_t(i) * gap, uint8_t(bytes[i])});
  return s;
}

std::string text_of(const std::vector<received>& r) {
  std::string s;
  for (auto& x : r) s += char(x.c.value);
  return s;
}

TEST(station_sim_wire, made_from_the_mapping_options) {
  std::string error;
  EXPECT_NE(stationsim::make_wire("", error), nullptr);
  auto w = stationsim::make_wire("password=abc123,echo-delay=50", error);
  ASSERT_NE(w, nullptr) << error;
  EXPECT_EQ(w->name(), "sim");
  EXPECT_EQ(stationsim::make_wire("echo-delay=soon", error), nullptr);
  EXPECT_NE(error.find("echo-delay"), std::string::npos);
  EXPECT_EQ(stationsim::make_wire("colour=red", error), nullptr);
  EXPECT_NE(error.find("unknown option 'colour'"), std::string::npos);
}

TEST(station_sim_wire, the_console_exchange_on_a_scripted_time) {
  std::string error;
  auto w = stationsim::make_wire("", error);
  w->set(pc::line_format{4800, 8, 'N', 1});
  // One byte every 360 ms, as the console's echoed send does.
  auto got = play(*w, line_at(1000 * ms, "AT\\S\n\r", 360 * ms), 20000 * ms);
  std::string text = text_of(got);
  ASSERT_TRUE(text.starts_with("AT\\S\n\r\r\nMODEL................:RS-100\r\n")) << text;
  EXPECT_TRUE(text.ends_with("\r\n\r\nOk\r\n"));
  // Each echo is there 5 ms and one character time after its byte, and never sooner.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[size_t(i)].at_us, 1000 * ms + i * 360 * ms + 5 * ms + char_us) << i;
  EXPECT_FALSE(w->outlook().input_to_come);
  // The same script gives the same bytes at the same times.
  auto w2 = stationsim::make_wire("", error);
  w2->set(pc::line_format{4800, 8, 'N', 1});
  auto again = play(*w2, line_at(1000 * ms, "AT\\S\n\r", 360 * ms), 20000 * ms);
  ASSERT_EQ(again.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(again[i].at_us, got[i].at_us);
}

TEST(station_sim_wire, a_restart_report_is_pending_input_until_it_is_taken) {
  std::string error;
  auto w = stationsim::make_wire("restart-ms=500", error);
  w->set(pc::line_format{4800, 8, 'N', 1});
  auto got = play(*w, line_at(0, "ATZ1\r", 10 * ms), 50 * ms);
  EXPECT_EQ(text_of(got), "ATZ1\r");
  EXPECT_TRUE(w->outlook().input_to_come);
  EXPECT_EQ(w->outlook().next_char_us, 40 * ms + 500 * ms);  // the restart completes
  pc::rx_char c;
  EXPECT_FALSE(w->receive(c, 540 * ms));
  EXPECT_TRUE(w->receive(c, 540 * ms + char_us));
  EXPECT_EQ(c.value, '\r');
}

TEST(station_sim_wire, a_uart_at_another_speed_gets_garbage) {
  std::string error;
  auto w = stationsim::make_wire("", error);
  w->set(pc::line_format{9600, 8, 'N', 1});
  auto got = play(*w, line_at(0, "AT\\S\n\r", 360 * ms), 20000 * ms);
  std::string text = text_of(got);
  EXPECT_EQ(text.find("Ok"), std::string::npos);
  EXPECT_EQ(text.find("AT"), std::string::npos);
  EXPECT_LT(text.size(), 20u) << "the station heard no command, so it sent no report";
}

TEST(station_sim_wire, a_uart_with_parity_sees_parity_errors) {
  std::string error;
  auto w = stationsim::make_wire("", error);
  // 8E1 against the station's 8N1: the UART reads the station's stop bit as its parity bit.
  w->set(pc::line_format{4800, 8, 'E', 1});
  auto got = play(*w, line_at(0, "AC", 10 * ms), 1000 * ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].c.value, 'A');
  EXPECT_EQ(got[0].c.errors, pc::rx_parity_error);  // two ones: even parity wants a 0
  EXPECT_EQ(got[1].c.value, 'C');
  EXPECT_EQ(got[1].c.errors, 0);  // three ones: wants the 1 it finds
}

TEST(station_sim_wire, modem_lines_are_on) {
  std::string error;
  auto w = stationsim::make_wire("", error);
  EXPECT_EQ(w->modem(), (pc::modem_lines{true, true, true, false}));
}

}  // namespace
