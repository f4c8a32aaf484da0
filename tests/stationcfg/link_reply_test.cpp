// SPDX-License-Identifier: GPL-2.0-or-later
// Collecting and classifying replies: the silence that ends a reply, bursts joined into one,
// the two NULs after the text, a reply too long for reply_buf, the flush before a command, and
// the "ok"/"error" rule.
#include <cstring>
#include <string>

#include "stationcfg/station_link.h"
#include "tests/stationcfg/link_fixture.h"

namespace {

using test::cp;
using test::us_per_ms;
namespace link = stationcfg;

constexpr int station_com = 2;
constexpr int64_t char_us = 2084;  // one character at 4800 baud, 8N1

class link_reply_test : public test::link_test {
 protected:
  // The whole reply of a station with these options to the report command.
  std::string report_reply(const std::string& options) {
    restart();
    attach_station(station_com, options);
    open_line(station_com);
    link::flush_input(link::reply_buf);
    EXPECT_EQ(link::send_command(link::cmd_report), 1);
    link::read_reply(link::reply_buf);
    return link::reply_buf;
  }
  std::shared_ptr<test::scripted_wire::shared> scripted_line() {
    auto peer = attach_scripted(station_com);
    open_line(station_com);
    return peer;
  }
};

TEST_F(link_reply_test, bursts_closer_than_the_silence_are_one_reply) {
  const std::string whole = report_reply("");
  ASSERT_GT(whole.size(), 400u);
  EXPECT_EQ(whole.substr(whole.size() - 6), "\r\nOk\r\n");
  EXPECT_NE(whole.find("AVAILABLE CHANNELS"), std::string::npos);

  EXPECT_EQ(report_reply("burst-pause=2000,burst-size=16"), whole) << "pauses of 2 s stay inside one reply";
  EXPECT_EQ(report_reply("burst-pause=5000,burst-size=16"), whole.substr(0, 16)) << "a pause of 5 s ends it";
}

TEST_F(link_reply_test, two_nuls_follow_the_text) {
  auto peer = scripted_line();
  std::memset(link::reply_buf, 'x', link::reply_buf_size);
  test::queue_bytes(*peer, pc::now_us() + 100 * us_per_ms, "\r\nOk\r\n", char_us);
  EXPECT_EQ(link::read_reply(link::reply_buf), 1);
  EXPECT_STREQ(link::reply_buf, "\r\nOk\r\n");
  EXPECT_EQ(link::reply_buf[7], '\0');

  std::memset(link::reply_buf, 'x', link::reply_buf_size);
  int64_t start = pc::now_us();
  EXPECT_EQ(link::read_reply(link::reply_buf), 0);
  EXPECT_EQ(link::reply_buf[0], '\0');
  EXPECT_EQ(link::reply_buf[1], '\0');
  int64_t waited_ms = (pc::now_us() - start) / us_per_ms;
  EXPECT_GE(waited_ms, 2500) << "600 ms and two one-second waits";
  EXPECT_LE(waited_ms, 4700);
}

TEST_F(link_reply_test, a_reply_too_long_for_the_buffer_keeps_its_start) {
  auto peer = scripted_line();
  std::string longer;
  for (int i = 0; i < 2500; ++i) longer += char('A' + i % 26);
  test::queue_bytes(*peer, pc::now_us() + 10 * us_per_ms, longer, char_us);
  EXPECT_EQ(link::read_reply(link::reply_buf), 1);
  EXPECT_EQ(std::strlen(link::reply_buf), link::reply_buf_size - 2);
  EXPECT_EQ(std::string(link::reply_buf), longer.substr(0, link::reply_buf_size - 2));
  EXPECT_EQ(link::reply_buf[link::reply_buf_size - 1], '\0');
  EXPECT_TRUE(peer->incoming.empty());
  EXPECT_EQ(read_com(), -1) << "the rest was read and dropped, not left for the next exchange";
}

TEST_F(link_reply_test, flush_throws_away_what_is_waiting_and_what_follows_at_once) {
  auto peer = scripted_line();
  test::queue_bytes(*peer, pc::now_us(), "old", char_us);
  test::queue_bytes(*peer, pc::now_us() + 60 * us_per_ms, "late", char_us);
  run_for_ms(20);
  std::strcpy(link::reply_buf, "previous reply");
  link::flush_input(link::reply_buf);
  EXPECT_EQ(link::reply_buf[0], '\0');
  EXPECT_TRUE(peer->incoming.empty());
  EXPECT_EQ(read_com(), -1);
}

TEST_F(link_reply_test, classify) {
  struct {
    std::string text;
    int16_t result;
  } cases[] = {
      {"\r\nOk\r\n", 1},
      {"OK", 1},
      {"ok", 1},
      {"oK", 1},
      {"MODEL....:RS-100\r\nOk\r\n", 1},
      {"token", 1},  // any o and k side by side
      {"ERROR ok", 1},  // "ok" is looked for first
      {"\r\nERROR\r\n", 0},
      {"error", 0},
      {"Error at line", 0},
      {"", -1},
      {"\r\nWRONG PASSWORD\r\n", -1},
      {"o k ERRO", -1},
      {cp(pc::cp866("ОК")), -1},  // Cyrillic letters are not Latin ones
  };
  for (auto& c : cases) {
    char text[64];
    std::strcpy(text, c.text.c_str());
    EXPECT_EQ(link::classify_reply(text), c.result) << c.text;
  }
}

}  // namespace
