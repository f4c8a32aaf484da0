// SPDX-License-Identifier: GPL-2.0-or-later
// Keys from the main loop: characters are sent and echoed, command keys run their commands.
#include "linekit/line.h"
#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;
using test::key_of;

class keys_test : public command_test {
 protected:
  void SetUp() override {
    command_test::SetUp();
    linekit::console_clear();
  }
};

TEST_F(keys_test, the_esc_key_is_sent_but_not_echoed) {
  term::echo_on = 1;
  const test::screen_shot before = test::take_screen();
  term::handle_key(term::key_esc);
  drain(50);
  EXPECT_EQ(sent(), "\x1B");
  EXPECT_TRUE(linekit::console.escape.idle());
  EXPECT_EQ(test::take_screen().cells, before.cells);
}

TEST_F(keys_test, ctrl_left_bracket_is_sent_and_echoed_and_starts_a_sequence) {
  term::echo_on = 1;
  const uint16_t ctrl_left_bracket = 0x1A1B;
  term::handle_key(ctrl_left_bracket);
  EXPECT_EQ(linekit::console.escape.stage, linekit::escape_stage::after_esc);
  for (char c : std::string("[1;31mx")) term::handle_key(key_of(c));
  drain(100);
  EXPECT_EQ(sent(), "\x1B[1;31mx");
  EXPECT_EQ(row(0), "x") << "the typed sequence was carried out, not shown";
  EXPECT_EQ(pc::screen_attr(0, 0), 0x0C);
}

TEST_F(keys_test, enter_with_echo_and_line_feeds_sends_cr_and_shows_and_logs_lf) {
  term::echo_on = 1;
  term::linefeed_on = 1;
  term::toggle_log(term::key_f2);
  for (uint16_t k : {key_of('a'), test::key_enter, key_of('b')}) term::handle_key(k);
  drain(50);
  EXPECT_EQ(sent(), "a\rb");
  EXPECT_EQ(row(0), "a");
  EXPECT_EQ(row(1), "b");
  term::toggle_log(term::key_f2);
  EXPECT_EQ(file_text("term.log"), "a\nb");
}

TEST_F(keys_test, enter_without_line_feeds_returns_to_the_line_start) {
  term::echo_on = 1;
  for (uint16_t k : {key_of('a'), key_of('a'), test::key_enter, key_of('b')}) term::handle_key(k);
  EXPECT_EQ(row(0), "ba");
  EXPECT_EQ(row(1), "");
}

TEST_F(keys_test, without_echo_nothing_is_shown) {
  for (char c : std::string("hello\r")) term::handle_key(key_of(c));
  drain(50);
  EXPECT_EQ(sent(), "hello\r");
  EXPECT_EQ(row(0), "");
}

TEST_F(keys_test, a_full_transmit_ring_drops_the_character_silently) {
  std::string filler(term::transmit_ring_size, 'x');
  linekit::line_write(*term::port, filler.data(), filler.size());
  size_t queued = filler.size();
  while (linekit::line_put(*term::port, 'x') >= 0) ++queued;
  term::echo_on = 1;
  const int beeps = pc::beep_count();
  term::handle_key(key_of('a'));
  EXPECT_EQ(row(0), "a") << "the echo does not depend on the ring";
  EXPECT_EQ(pc::beep_count(), beeps);
  drain(3000);
  EXPECT_EQ(sent(), std::string(queued, 'x'));
}

TEST_F(keys_test, every_command_key_runs_its_command) {
  answer_every_command();
  write_file("Term.Ini", "ATZ\n");
  struct prompt_case {
    uint16_t key;
    const char* name;
    int text_col;
    std::string text;
  };
  // The prompts: each shows its box and Esc closes it without anything sent.
  const prompt_case prompts[] = {
      {term::key_alt_x, "Alt-X", 34, "Exit Term ?"},
      {term::key_alt_d, "Alt-D", 20, "Enter number :->"},
      {term::key_alt_n, "Alt-N", 27, "Enter chanel ->"},
      {term::key_alt_p, "Alt-P", 18, "Enter parameters (Ex: 2400N81) ->"},
  };
  for (const auto& p : prompts) {
    SCOPED_TRACE(p.name);
    test::screen_shot shot;
    shot_at_ms(1, shot);
    keys_at_ms(2, {term::key_esc});
    term::handle_key(p.key);
    ASSERT_TRUE(shot.taken);
    EXPECT_EQ(shot.text(11, p.text_col, int(p.text.size())), p.text);
  }
  EXPECT_EQ(sent(), "");

  struct line_case {
    uint16_t key;
    const char* name;
    std::string bytes;
  };
  const line_case line_keys[] = {
      {term::key_pgup, "PgUp", "AT\"N101\r"},
      {term::key_pgdn, "PgDn", "AT\"N100\r"},
      {term::key_alt_s, "Alt-S", "ATZ\n\r"},
      {term::key_alt_h, "Alt-H", "+++ATH0\r"},
  };
  for (const auto& c : line_keys) {
    SCOPED_TRACE(c.name);
    com1->sent_bytes.clear();
    term::handle_key(c.key);
    drain(100);
    EXPECT_EQ(sent(), c.bytes);
  }

  term::handle_key(term::key_alt_e);
  EXPECT_EQ(term::echo_on, 1);
  EXPECT_EQ(pc::screen_text(24, 15, 4), "ECHO");
  term::handle_key(term::key_alt_l);
  EXPECT_EQ(term::linefeed_on, 1);
  EXPECT_EQ(pc::screen_text(24, 21, 2), "LF");
  term::handle_key(term::key_f2);
  EXPECT_NE(term::log_file, nullptr);
  EXPECT_EQ(pc::screen_text(24, 25, 3), "LOG");

  linekit::console_write("some text");
  term::handle_key(term::key_alt_c);
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(pc::screen_attr(0, 0), term::attr_base);
  EXPECT_EQ(linekit::console_row(), 0);
  EXPECT_EQ(linekit::console_col(), 0);
  EXPECT_EQ(pc::screen_text(24, 60, 4), "COM1") << "the status line stays";
}

TEST_F(keys_test, f9_f10_and_keys_outside_the_table_change_nothing) {
  linekit::console_write("text");
  const test::screen_shot before = test::take_screen();
  const uint16_t f3 = 0x3D00, up = 0x4800, alt_a = 0x1E00;
  for (uint16_t k : {term::key_f9, term::key_f10, f3, up, alt_a}) term::handle_key(k);
  drain(50);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(test::take_screen().cells, before.cells);
  EXPECT_EQ(linekit::console_col(), 4);
  EXPECT_EQ(test::scripted_keys_left(), 0);
  EXPECT_EQ(term::echo_on + term::linefeed_on, 0);
  EXPECT_EQ(term::log_file, nullptr);
}

}  // namespace
