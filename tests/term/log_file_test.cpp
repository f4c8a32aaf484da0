// F2 and "term.log": appended across toggles and runs, holding what was shown and nothing else.
#include <sys/stat.h>

#include "tests/term/command_fixture.h"

namespace {

using test::command_test;
using test::key_of;

class log_test : public command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    linekit::console_clear();
  }
  // The peer's bytes, received and shown through the main loop.
  void receive(const std::string& bytes) {
    test::queue_bytes(*com1, pc::now_us() + 100, bytes, 2083);
    run_until([&] { return com1->incoming.empty(); });
    run_for_ms(20);  // the UART's character time-out hands over the FIFO's last bytes
    while (linekit::line_pending(*term::port)) term::main_loop_pass();
  }
  static void press(uint16_t key) { term::handle_key(key); }
};

TEST_F(log_test, f2_twice_appends_both_periods_to_the_same_file) {
  write_file("term.log", "earlier run|");
  press(term::key_f2);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "LOG");
  EXPECT_EQ(pc::screen_attr(24, 25), term::attr_on);
  receive("first");
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "\xB2\xB2\xB2");
  EXPECT_EQ(pc::screen_attr(24, 25), term::attr_base);
  receive("unlogged");
  press(term::key_f2);
  receive("second");
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "earlier run|firstsecond");
  EXPECT_EQ(row(0), "firstunloggedsecond");
}

TEST_F(log_test, a_new_log_is_the_users_alone) {
  press(term::key_f2);
  struct stat st{};
  ASSERT_EQ(stat("term.log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(log_test, escape_sequences_are_not_logged) {
  press(term::key_f2);
  receive("A\x1B[1;31mB\x1B[5;10HC\x1B[KD");
  term::echo_on = 1;
  for (char c : std::string("\x1B[0mE")) press(key_of(c));  // typed, as Ctrl-[ would be
  press(term::key_esc);
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "ABCDE");
  EXPECT_EQ(pc::screen_text(4, 9, 3), "CDE");
}

TEST_F(log_test, echoed_and_received_characters_interleave_in_the_order_shown) {
  term::echo_on = 1;
  term::linefeed_on = 1;
  press(term::key_f2);
  press(key_of('a'));
  receive("b\r");
  press(key_of('c'));
  press(test::key_enter);
  receive("~~~~~~~~~~d");
  press(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "ab\nc\n~~~~~~~~~d") << "the tenth tilde was neither shown nor logged";
}

TEST_F(log_test, a_log_that_cannot_be_opened_leaves_logging_off_without_a_word) {
  std::filesystem::create_directory("term.log");
  const test::screen_shot before = test::take_screen();
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr);
  EXPECT_EQ(test::take_screen().cells, before.cells);
  receive("x");
  press(term::key_f2);
  EXPECT_EQ(term::log_file, nullptr) << "F2 tries again, and fails again";
}

}  // namespace
