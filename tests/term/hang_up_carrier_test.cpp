// SPDX-License-Identifier: GPL-2.0-or-later
// Alt-H: DTR dropped, and when the carrier stays, the escape to command mode and ATH0.
#include "pc/power.h"
#include "pc/uart.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;

// A peer with modem lines: it notes every change of DTR, and can drop its carrier a while
// after DTR goes low, as a modem does.
class modem_wire : public test::scripted_wire {
 public:
  struct lines_state {
    std::vector<std::pair<bool, int64_t>> dtr_changes;  // new level, machine time
    int64_t carrier_drop_us = -1;                      // after DTR low; -1: carrier stays
    bool dtr = false;
    int64_t drop_at = pc::no_event;
  };
  modem_wire(std::shared_ptr<shared> s, std::shared_ptr<lines_state> m) : scripted_wire(s), s_(std::move(s)), m_(std::move(m)) {}
  void set(const pc::line_setting& setting) override {
    scripted_wire::set(setting);
    const auto* control = std::get_if<pc::line_control>(&setting);
    if (!control) return;
    bool dtr = control->dtr;
    if (dtr == m_->dtr) return;
    m_->dtr = dtr;
    m_->dtr_changes.push_back({dtr, pc::now_us()});
    m_->drop_at = !dtr && m_->carrier_drop_us >= 0 ? pc::now_us() + m_->carrier_drop_us : pc::no_event;
  }
  pc::modem_lines modem() override {
    pc::modem_lines l = s_->lines;
    if (m_->drop_at != pc::no_event && pc::now_us() >= m_->drop_at) l.dcd = false;
    return l;
  }
  pc::wire_outlook outlook() const override {
    pc::wire_outlook o = scripted_wire::outlook();
    if (m_->drop_at != pc::no_event && m_->drop_at > pc::now_us()) o.next_char_us = std::min(o.next_char_us, m_->drop_at);
    return o;
  }

 private:
  std::shared_ptr<shared> s_;
  std::shared_ptr<lines_state> m_;
};

class hang_up_test : public command_test {
 protected:
  void before_start() override {
    pc::power_on(test::virtual_machine(3));
    pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
    com1 = std::make_shared<test::scripted_wire::shared>();
    com1->lines.dcd = carrier_at_start;
    pc::attach_uart(0x3F8, 4, pc::uart_kind::u16550, std::make_unique<modem_wire>(com1, modem));
  }
  void SetUp() override {
    command_test::SetUp();
    modem->dtr_changes.clear();
  }
  double ticks_since(int64_t t0, int64_t t) const { return double(t - t0) / test::tick_us; }
  int64_t first_sent(char ch) const {
    for (auto& b : com1->sent_bytes)
      if (b.ch == uint8_t(ch)) return b.at_us;
    return -1;
  }

  bool carrier_at_start = true;
  std::shared_ptr<modem_wire::lines_state> modem = std::make_shared<modem_wire::lines_state>();
};

class hang_up_without_carrier_test : public hang_up_test {
 protected:
  void before_start() override {
    carrier_at_start = false;
    hang_up_test::before_start();
  }
};

TEST_F(hang_up_without_carrier_test, dtr_drops_and_rises_at_once_and_nothing_is_sent) {
  const int64_t t0 = pc::now_us();
  term::handle_key(term::key_alt_h);
  EXPECT_LT(pc::now_us() - t0, 1000);
  ASSERT_EQ(modem->dtr_changes.size(), 2u);
  EXPECT_FALSE(modem->dtr_changes[0].first);
  EXPECT_TRUE(modem->dtr_changes[1].first);
  EXPECT_EQ(modem->dtr_changes[1].second, modem->dtr_changes[0].second);
  EXPECT_EQ(term::dtr_on, 1);
  EXPECT_EQ(pc::screen_text(24, 10, 3), "DTR");
  EXPECT_EQ(pc::screen_attr(24, 10), term::attr_on);
  drain(500);
  EXPECT_EQ(sent(), "");
}

TEST_F(hang_up_without_carrier_test, what_was_queued_and_not_read_is_dropped) {
  test::queue_bytes(*com1, pc::now_us() + 1000, "junk", 2083);
  run_for_ms(50);
  ASSERT_TRUE(linekit::line_pending(*term::port));
  std::string block(500, 'x');
  linekit::line_write(*term::port, block.data(), block.size());
  term::handle_key(term::key_alt_h);
  drain(2000);
  EXPECT_LE(sent().size(), 16u + 1) << "at most what the UART already held went out";
  EXPECT_FALSE(linekit::line_pending(*term::port));
}

TEST_F(hang_up_test, a_modem_that_drops_the_carrier_ends_it_early) {
  modem->carrier_drop_us = 100000;
  term::handle_key(term::key_alt_h);
  ASSERT_EQ(modem->dtr_changes.size(), 2u);
  EXPECT_NEAR(double(modem->dtr_changes[1].second - modem->dtr_changes[0].second), 100000, 1000)
      << "DTR back up the moment the carrier went";
  drain(500);
  EXPECT_EQ(sent(), "");
}

TEST_F(hang_up_test, when_the_carrier_stays_the_modem_is_told_to_hang_up) {
  answer_every_command("\r\nOK\r\n", 5);
  align_to_tick();
  const int64_t t0 = pc::now_us();
  test::screen_shot low;
  at_ms(2 * test::tick_us / 1000, [&] { low = test::take_screen(); });
  term::handle_key(term::key_alt_h);
  const int64_t finished = pc::now_us();

  EXPECT_EQ(low.text(24, 10, 3), "DTR");
  EXPECT_EQ(low.attr(24, 10), term::attr_alert | term::attr_blink) << "blinking while DTR is low";
  ASSERT_EQ(modem->dtr_changes.size(), 2u);
  EXPECT_EQ(modem->dtr_changes[0].second, t0);
  EXPECT_NEAR(ticks_since(t0, modem->dtr_changes[1].second), 5, 0.01) << "low for about 0.27 s";
  EXPECT_EQ(sent(), "+++ATH0\r");
  // Bytes are stamped when they have left; both blocks met an idle transmitter.
  const double char_ticks = (first_sent('+') - modem->dtr_changes[1].second) / test::tick_us - 19;
  EXPECT_GT(char_ticks, 0);
  EXPECT_LT(char_ticks, 0.1) << "+++ about 1.04 s after DTR came back";
  EXPECT_NEAR(ticks_since(first_sent('+'), first_sent('A')), 45, 0.01) << "ATH0 about 2.47 s later";
  EXPECT_EQ(pc::beep_count(), 0) << "answered";
  // OK is taken within the tick after ATH0 went out; 7 ticks after that one it is over.
  EXPECT_NEAR(ticks_since(t0, finished), 5 + 19 + 45 + 7, 0.01);
  EXPECT_EQ(term::dtr_on, 1);
  EXPECT_EQ(pc::screen_attr(24, 10), term::attr_on);
}

TEST_F(hang_up_test, an_unanswered_ath0_gets_the_message_box) {
  align_to_tick();
  const int64_t t0 = pc::now_us();
  keys({test::key_enter});
  term::handle_key(term::key_alt_h);
  EXPECT_EQ(pc::beep_count(), 1);
  EXPECT_EQ(test::scripted_keys_left(), 0);
  EXPECT_NEAR(ticks_since(t0, pc::now_us()), 5 + 19 + 45 + 24 + 7, 0.01) << "up to 24 ticks for OK, then 7";
}

}  // namespace
