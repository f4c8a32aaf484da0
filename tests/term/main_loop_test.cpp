// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop on the machine: received text on the screen, typed characters on the line.
#include "linekit/console.h"
#include "linekit/ticks.h"
#include "pc/pic.h"
#include "tests/term/term_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::term_test;

class main_loop_test : public term_test {
 protected:
  void SetUp() override {
    term_test::SetUp();
    vector_before = pc::dos_get_vector(0x0C);
    mask_before = pc::machine_pic().imr();
    ASSERT_EQ(start({"9600N81"}), 0);
  }
  static void passes(int n) {
    for (int i = 0; i < n; ++i) term::main_loop_pass();
  }
  static void loop_until(const std::function<bool()>& done, int64_t limit_ms = 10000) {
    int64_t until = pc::now_us() + limit_ms * 1000;
    while (!done() && pc::now_us() < until) term::main_loop_pass();
    ASSERT_TRUE(done()) << "not reached within " << limit_ms << " ms";
  }
  pc::isr vector_before = nullptr;
  uint8_t mask_before = 0;
};

TEST_F(main_loop_test, received_text_and_sequences_reach_the_screen) {
  test::queue_bytes(*com1, pc::now_us() + 1000, "Ok\r\n\x1B[10;20H\x1B[1;32mhere", 1042);
  loop_until([] { return pc::screen_text(9, 19, 4) == "here"; });
  EXPECT_EQ(row(5), "Ok");
  EXPECT_EQ(pc::screen_attr(9, 19), 0x0A);
}

TEST_F(main_loop_test, typed_characters_are_sent) {
  test::script_keys({0x1E61, 0x1F73, 0x1C0D});  // a s Enter
  loop_until([&] { return com1->sent_bytes.size() == 3; });
  EXPECT_EQ(com1->sent_text(), "as\r");
  EXPECT_EQ(row(5), "") << "no local echo";
}

TEST_F(main_loop_test, typing_and_received_text_interleave) {
  test::queue_bytes(*com1, pc::now_us() + 1000, std::string(200, 'r'), 1042);
  for (int i = 0; i < 5; ++i) test::script_key_at(pc::now_us() + 20000 + i * 30000, 0x1E61);
  loop_until([&] { return com1->sent_bytes.size() == 5 && pc::screen_text(7, 39, 1) == "r"; }, 2000);
  EXPECT_EQ(com1->sent_text(), "aaaaa");
}

TEST_F(main_loop_test, scrolling_keeps_to_the_terminal_window) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "\x1B[25;1Hbottom";
  test::queue_bytes(*com1, pc::now_us() + 1000, text, 1042);
  loop_until([] { return pc::screen_text(23, 0, 6) == "bottom"; });
  EXPECT_EQ(row(22), "line 29");
  EXPECT_EQ(pc::screen_text(24, 10, 3), "DTR") << "the status line stays";
  EXPECT_EQ(pc::screen_text(24, 60, 4), "COM1");
}

TEST_F(main_loop_test, a_backlog_is_shown_at_once_when_the_loop_resumes) {
  // 3000 characters arrive while a command holds the loop (here: nobody runs it).
  std::string text;
  for (int i = 0; i < 3000; ++i) text += char('a' + i % 26);
  test::queue_bytes(*com1, pc::now_us() + 100, text, 1042);
  run_for_ms(3500);
  ASSERT_EQ(term::port->rx_free, term::receive_ring_size - 3000) << "all waiting in the ring";
  int64_t resumed = pc::now_us();
  loop_until([] { return !linekit::line_pending(*term::port); });
  EXPECT_LT(pc::now_us() - resumed, 20000) << "drained without waiting between characters";
}

TEST_F(main_loop_test, leaving_puts_everything_back) {
  test::script_keys({0x2D00, 0x1C0D});  // Alt-X, and Enter for the exit question
  EXPECT_EQ(test::exit_code_of([] { term::main_loop(); }), 0);
  EXPECT_FALSE(linekit::tick_hooked());
  EXPECT_EQ(pc::dos_get_vector(0x0C), vector_before);
  EXPECT_EQ(pc::machine_pic().imr(), mask_before);
  EXPECT_FALSE(com1->dtr) << "DTR as before the start";
  EXPECT_EQ(pc::screen_text(0, 0, 80), std::string(80, ' '));
  EXPECT_EQ(pc::screen_text(24, 0, 80), std::string(80, ' ')) << "the full screen cleared";
  EXPECT_EQ(pc::screen_attr(24, 0), 0x03);
}

}  // namespace
