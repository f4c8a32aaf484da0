// SPDX-License-Identifier: GPL-2.0-or-later
// Sending a command: every character checked against its echo, the late echo still taken,
// three attempts and the "Станция НЕ отвечает " window when none comes, code page 866 text
// checked like Latin.
#include <string>
#include <vector>

#include "stationcfg/station_link.h"
#include "tests/stationcfg/link_fixture.h"

namespace {

using test::cp;
using test::us_per_ms;
namespace link = stationcfg;

constexpr int station_com = 2;
const std::string no_answer = cp(pc::cp866("Станция НЕ отвечает "));
// The failure window (10,30)-(14,55): its text centred on window row 1.
constexpr int no_answer_row = 12, no_answer_col = 33;

class link_send_test : public test::link_test {};

// Gaps between the characters the UART sent, in ms.
std::vector<int64_t> gaps_ms(const test::wire_log& log) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < log.sent.size(); ++i) out.push_back((log.sent[i].at_us - log.sent[i - 1].at_us) / us_per_ms);
  return out;
}

TEST_F(link_send_test, echo_timing_decides_the_attempts) {
  const std::string report(link::cmd_report);
  struct {
    const char* options;
    int16_t result;
    std::string sent;
    int64_t min_gap_ms, max_gap_ms;  // between two characters of one attempt
    bool window;
  } cases[] = {
      {"echo-delay=5", 1, report, 360, 420, false},
      {"echo-delay=500", 1, report, 960, 1080, false},
      {"echo-delay=900", 1, report, 960, 1080, false},
      // Each attempt gives up on the first character, about 960 ms after sending it.
      {"no-echo", 0, "AAA", 960, 1080, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    restart();
    auto log = attach_station(station_com, c.options);
    auto& film = this->film();
    open_line(station_com);
    int beeps = pc::beep_count();
    EXPECT_EQ(link::send_command(link::cmd_report), c.result);
    pc::safe_point();  // the film's last picture: after the call
    EXPECT_EQ(log->text(), c.sent);
    for (int64_t gap : gaps_ms(*log)) {
      EXPECT_GE(gap, c.min_gap_ms);
      EXPECT_LE(gap, c.max_gap_ms);
    }
    auto spans = film.shown(no_answer_row, no_answer_col, no_answer);
    if (!c.window) {
      EXPECT_TRUE(spans.empty());
      EXPECT_EQ(pc::beep_count(), beeps);
      continue;
    }
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_GE(spans[0].from_us, log->sent.back().at_us + 960 * us_per_ms) << "only after the third attempt";
    EXPECT_GE(spans[0].ms(), 1000);
    EXPECT_LE(spans[0].ms(), 3000);
    EXPECT_EQ(pc::beep_count(), beeps + 1);
    const auto& f = *film.first_showing(no_answer_row, no_answer_col, no_answer);
    EXPECT_EQ(f.attr(no_answer_row, no_answer_col), 0x4F);
    EXPECT_EQ(f.text(10, 30, 1), cp(pc::cp866("╔")));
    EXPECT_EQ(f.text(14, 55, 1), cp(pc::cp866("╝")));
    EXPECT_EQ(f.attr(10, 30), 0x4B);
    EXPECT_EQ(f.attr(11, 31), 0x4B);
    EXPECT_EQ(f.attr(11, 56), 0x07) << "shadow";
    EXPECT_EQ(f.attr(15, 57), 0x07) << "shadow";
    EXPECT_NE(pc::screen_text(no_answer_row, no_answer_col, int(no_answer.size())), no_answer) << "closed";
  }
}

TEST_F(link_send_test, code_page_866_is_checked_byte_for_byte) {
  const std::string line = "AT" + cp(pc::cp866("пароль")) + "\r";
  auto log = attach_station(station_com);
  open_line(station_com);
  EXPECT_EQ(link::send_echoed(line.c_str()), 1);
  EXPECT_EQ(log->text(), line);

  // A peer that gives bit 7 back clear: the first letter fails and the rest is not sent.
  restart();
  auto peer = attach_scripted(station_com);
  peer->on_transmit = [p = peer.get()](uint8_t ch, int64_t t) {
    test::queue_bytes(*p, t + 5 * us_per_ms, std::string(1, char(ch & 0x7F)));
  };
  open_line(station_com);
  EXPECT_EQ(link::send_echoed(line.c_str()), 0);
  EXPECT_EQ(peer->sent_text(), line.substr(0, 3));
}

TEST_F(link_send_test, a_wrong_echo_is_consumed_and_the_late_right_one_taken) {
  auto peer = attach_scripted(station_com);
  // Each character comes back wrong at once and right 500 ms later.
  peer->on_transmit = [p = peer.get()](uint8_t ch, int64_t t) {
    test::queue_bytes(*p, t + 5 * us_per_ms, "?");
    test::queue_bytes(*p, t + 500 * us_per_ms, std::string(1, char(ch)));
  };
  open_line(station_com);
  EXPECT_EQ(link::send_echoed("AT"), 1);
  EXPECT_EQ(peer->sent_text(), "AT");
  EXPECT_EQ(read_com(), -1) << "nothing left over";
}

TEST_F(link_send_test, an_empty_command_sends_nothing) {
  auto peer = attach_scripted(station_com);
  open_line(station_com);
  int64_t start = pc::now_us();
  EXPECT_EQ(link::send_echoed(""), 1);
  EXPECT_EQ(link::send_command(""), 1);
  EXPECT_TRUE(peer->sent_bytes.empty());
  EXPECT_EQ(pc::now_us(), start);
}

TEST_F(link_send_test, without_an_open_line_the_first_character_fails) {
  EXPECT_EQ(link::send_echoed(link::cmd_reset), 0);
}

}  // namespace
