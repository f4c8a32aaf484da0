// SPDX-License-Identifier: GPL-2.0-or-later
// The wait for an answer: "OK" found among the received characters, within its ticks.
#include "term/texts.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;

class ok_rule_test : public command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    linekit::console_clear();
  }
  // Bytes from the peer starting ms from now, a character time apart.
  void peer_sends(double ms, const std::string& bytes) {
    test::queue_bytes(*com1, pc::now_us() + int64_t(ms * 1000), bytes, 2083);
  }
};

TEST_F(ok_rule_test, what_answers) {
  struct reply_case {
    std::string reply;
    int result;
  };
  const reply_case cases[] = {
      {"OK", term::wait_found},
      {"Ok", term::wait_found},
      {"ok", term::wait_timed_out},
      {"oK", term::wait_timed_out},
      {"\r\nOk\r\n", term::wait_found},
      {"OOK", term::wait_found},
      {"O\r\nK", term::wait_timed_out},
      {"ERROR\r\n", term::wait_timed_out},
      {"", term::wait_timed_out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    peer_sends(50, c.reply);
    EXPECT_EQ(term::wait_for_text("OK", 10), c.result);
    run_for_ms(600);
    while (linekit::line_pending(*term::port)) term::main_loop_pass();
  }
}

TEST_F(ok_rule_test, it_returns_right_after_the_k_and_shows_what_it_took) {
  peer_sends(20, "xyOKrest");
  EXPECT_EQ(term::wait_for_text("OK", 10), term::wait_found);
  EXPECT_EQ(row(0), "xyOK");
  run_for_ms(50);
  EXPECT_EQ(term::port->rx_size - term::port->rx_free, 4u) << "what came after is left for the main loop";
}

TEST_F(ok_rule_test, characters_already_waiting_take_part) {
  peer_sends(1, "Ok");
  run_for_ms(100);
  ASSERT_TRUE(linekit::line_pending(*term::port));
  const int64_t t0 = pc::now_us();
  EXPECT_EQ(term::wait_for_text("OK", 10), term::wait_found);
  EXPECT_LT(pc::now_us() - t0, 1000);
  EXPECT_EQ(row(0), "Ok");
}

TEST_F(ok_rule_test, only_characters_taken_by_this_wait_are_compared) {
  peer_sends(1, "OK");
  EXPECT_EQ(term::wait_for_text("OK", 10), term::wait_found);
  // Nothing new arrives: the "OK" of the last wait does not answer this one.
  EXPECT_EQ(term::wait_for_text("OK", 5), term::wait_timed_out);
  peer_sends(1, "K");
  EXPECT_EQ(term::wait_for_text("OK", 5), term::wait_timed_out) << "the O came before the wait";
}

TEST_F(ok_rule_test, the_wait_lasts_its_ticks) {
  for (uint32_t ticks : {1u, 15u, 24u}) {
    align_to_tick();
    const int64_t t0 = pc::now_us();
    EXPECT_EQ(term::wait_for_text("OK", ticks), term::wait_timed_out);
    EXPECT_NEAR(double(pc::now_us() - t0) / test::tick_us, double(ticks), 0.01) << ticks;
  }
  const int64_t t0 = pc::now_us();
  EXPECT_EQ(term::wait_for_text("", 40), term::wait_found) << "nothing to wait for";
  EXPECT_EQ(pc::now_us(), t0);
}

TEST_F(ok_rule_test, the_text_is_compared_as_received_before_cr_becomes_lf) {
  term::linefeed_on = 1;
  peer_sends(1, "OK\r");
  EXPECT_EQ(term::wait_for_text("K\r", 10), term::wait_found);
  EXPECT_EQ(row(0), "OK");
  EXPECT_EQ(linekit::console_row(), 1) << "shown as a line feed";
}

TEST_F(ok_rule_test, expect_ok_shows_the_box_when_nothing_answers) {
  peer_sends(50, "ok");
  align_to_tick();
  const int64_t t0 = pc::now_us();
  test::screen_shot shot;
  // The box shows at the deadline, 24 ticks from now.
  at_ms(24 * test::tick_us / 1000 + 1, [&] { shot = test::take_screen(); });
  keys_at_ms(24 * test::tick_us / 1000 + 2, {test::key_enter});
  const int beeps = pc::beep_count();
  term::expect_ok(24);
  ASSERT_TRUE(shot.taken);
  EXPECT_EQ(shot.text(11, 15, 48), "Modem does not respond,  Press ENTER to continue");
  EXPECT_EQ(pc::beep_count() - beeps, 1);
  EXPECT_EQ(test::scripted_keys_left(), 0);
  EXPECT_EQ(row(0), "ok");
  // Then the pause: 7 ticks of the counter from the moment Enter closed the box.
  EXPECT_NEAR(double(pc::now_us() - t0) / test::tick_us, 24 + 7, 0.01);
  EXPECT_EQ(row(11), "") << "the box is gone";

  // Esc closes it the same way.
  keys({term::key_esc});
  term::expect_ok(1);
  EXPECT_EQ(test::scripted_keys_left(), 0);
}

TEST_F(ok_rule_test, expect_ok_is_quiet_when_answered) {
  peer_sends(50, "\r\nOk\r\n");
  const int beeps = pc::beep_count();
  term::expect_ok(24);
  EXPECT_EQ(pc::beep_count(), beeps);
  EXPECT_EQ(row(1), "Ok");
}

}  // namespace
