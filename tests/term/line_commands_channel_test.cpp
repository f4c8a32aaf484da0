// SPDX-License-Identifier: GPL-2.0-or-later
// PgUp, PgDn and Alt-N: the channel rules, the bytes sent and the waits for the answer; Alt-D
// dialling; Alt-P and the line format.
#include <cmath>

#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;
using test::key_of;

class channel_test : public command_test {
 protected:
  // One command: PgUp or PgDn, or Alt-N with the answer typed into its prompt.
  struct step {
    uint16_t key;
    std::string typed;
  };
  // then: keys for whatever asks after the prompt (a message box).
  std::string run_step(const step& s, std::initializer_list<uint16_t> then = {}) {
    com1->sent_bytes.clear();
    if (s.key == term::key_alt_n) {
      type(s.typed);
      keys({test::key_enter});
    }
    for (uint16_t k : then) keys({k});
    term::handle_key(s.key);
    finished_us = pc::now_us();
    drain(50);
    return sent();
  }
  int64_t finished_us = 0;
};

TEST_F(channel_test, the_channel_rules) {
  answer_every_command();
  const step up{term::key_pgup, ""}, down{term::key_pgdn, ""};
  auto set = [](std::string text) { return step{term::key_alt_n, std::move(text)}; };
  struct rule_case {
    const char* name;
    std::vector<step> steps;
    std::vector<std::string> bytes;
    int16_t channel_after;
  };
  const rule_case cases[] = {
      {"PgUp from the start", {up}, {"AT\"N101\r"}, 101},
      {"PgDn from the start", {down}, {"AT\"N99\r"}, 99},
      {"PgUp at 641", {set("641"), up}, {"AT\"N641\r", "AT\"N1\r"}, 1},
      {"PgDn at 1", {set("1"), down}, {"AT\"N1\r", "AT\"N641\r"}, 641},
      {"007 then PgUp", {set("007"), up}, {"AT\"N007\r", "AT\"N8\r"}, 8},
      {"abc then PgDn", {set("abc"), down}, {"AT\"Nabc\r", "AT\"N-1\r"}, -1},
      {"700 then PgUp", {set("700"), up}, {"AT\"N700\r", "AT\"N701\r"}, 701},
      {"642 then PgDn", {set("642"), down}, {"AT\"N642\r", "AT\"N641\r"}, 641},
      {"0 then PgUp", {set("0"), up}, {"AT\"N0\r", "AT\"N1\r"}, 1},
      {"a sign and a tail", {set(" -5x"), up}, {"AT\"N -5x\r", "AT\"N-4\r"}, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    term::reset_line_commands();
    ASSERT_EQ(c.steps.size(), c.bytes.size());
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(run_step(c.steps[i]), c.bytes[i]) << "step " << i;
    EXPECT_EQ(term::channel, c.channel_after);
  }
  EXPECT_EQ(pc::beep_count(), 0) << "every command was answered";
}

TEST_F(channel_test, the_number_as_the_channel_takes_it) {
  struct number_case {
    const char* text;
    int16_t value;
  };
  const number_case cases[] = {
      {"007", 7},     {"  +12x", 12},   {" \t-0042z", -42}, {"abc", 0},        {"", 0},
      {"-", 0},       {"1 2", 1},       {"70000", 4464},    {"-32768", -32768}, {"32768", -32768},
      {"4294967297", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(term::channel_number(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(channel_test, an_empty_or_escaped_channel_prompt_sends_nothing) {
  keys({test::key_enter});
  term::handle_key(term::key_alt_n);
  keys({key_of('5'), term::key_esc});
  term::handle_key(term::key_alt_n);
  drain(50);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(term::channel, 100);
}

// The answer must come within the wait: 15 ticks after a step, 40 after Alt-N.
TEST_F(channel_test, the_waits_for_the_answer) {
  struct wait_case {
    const char* name;
    step command;
    uint32_t ticks;
  };
  const wait_case cases[] = {
      {"PgUp", {term::key_pgup, ""}, 15},
      {"PgDn", {term::key_pgdn, ""}, 15},
      {"Alt-N", {term::key_alt_n, "5"}, 40},
  };
  for (const auto& c : cases) {
    for (double late : {-0.5, 0.5}) {
      SCOPED_TRACE(std::string(c.name) + (late < 0 ? ", in time" : ", too late"));
      align_to_tick();
      const int64_t t0 = pc::now_us();
      // "Ok" with its k at the given time after the command went out.
      test::queue_bytes(*com1, t0 + int64_t((c.ticks + late) * test::tick_us) - 2083, "Ok", 2083);
      const int beeps = pc::beep_count();
      if (late > 0)
        run_step(c.command, {test::key_enter});  // Enter for the message box
      else
        run_step(c.command);
      EXPECT_EQ(pc::beep_count() - beeps, late > 0 ? 1 : 0);
      EXPECT_EQ(test::scripted_keys_left(), 0);
      if (late > 0) {
        // The box at the deadline, then the pause of 7 ticks.
        const double took = double(finished_us - t0) / test::tick_us;
        EXPECT_NEAR(took, c.ticks + 7, 0.05);
      }
      run_for_ms(200);
      while (linekit::line_pending(*term::port)) term::main_loop_pass();
    }
  }
}

TEST_F(channel_test, the_pause_after_an_answer) {
  align_to_tick();
  const int64_t t0 = pc::now_us();
  test::queue_bytes(*com1, t0 + 100000, "Ok", 2083);
  term::handle_key(term::key_pgup);
  // The answer is taken between the second and the third tick; 7 ticks after that one it is over.
  EXPECT_NEAR(double(pc::now_us() - t0) / test::tick_us, 9.0, 0.01);
}

TEST_F(channel_test, alt_d_dials_what_is_typed) {
  struct dial_case {
    const char* name;
    std::vector<uint16_t> keys;
    std::string bytes;
  };
  auto typed = [](std::string_view text) {
    std::vector<uint16_t> k;
    for (char c : text) k.push_back(key_of(c));
    k.push_back(test::key_enter);
    return k;
  };
  const dial_case cases[] = {
      {"pulse", typed("p123"), "ATDP123\r"},
      {"tone", typed("123"), "ATDT123\r"},
      {"P alone", typed("P"), "ATDP\r"},
      {"T is a digit of the number", typed("T9"), "ATDTT9\r"},
      {"24 characters", typed("012345678901234567890123"), "ATDT012345678901234567890123\r"},
      {"Esc", {key_of('1'), term::key_esc}, ""},
      {"empty", {test::key_enter}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    com1->sent_bytes.clear();
    for (uint16_t k : c.keys) test::script_keys({k});
    const int64_t t0 = pc::now_us();
    term::handle_key(term::key_alt_d);
    EXPECT_LT(pc::now_us() - t0, 1000) << "no wait for an answer";
    drain(100);
    EXPECT_EQ(sent(), c.bytes);
    if (!c.bytes.empty()) {
      EXPECT_EQ(std::string(term::dial_command), c.bytes);
    }
  }
  EXPECT_EQ(pc::beep_count(), 0);
}

TEST_F(channel_test, alt_p_changes_the_line_format_in_place) {
  type("9600e71");
  keys({test::key_enter});
  term::handle_key(term::key_alt_p);
  EXPECT_EQ(pc::screen_text(24, 65, 10), "9600E71\xB2\xB2\xB2");
  for (int c = 65; c < 72; ++c) EXPECT_EQ(pc::screen_attr(24, c), term::attr_on);
  for (int c = 72; c < 75; ++c) EXPECT_EQ(pc::screen_attr(24, c), term::attr_base);
  EXPECT_EQ(com1->format, (pc::line_format{9600, 7, 'E', 1}));
  EXPECT_TRUE(term::port->open);
  EXPECT_STREQ(term::line_params, "4800N81") << "the start-up text stays";

  type("9600N81");
  keys({test::key_enter});
  term::handle_key(term::key_alt_p);
  EXPECT_EQ(pc::screen_text(24, 65, 10), "9600N81\xB2\xB2\xB2");
  EXPECT_EQ(com1->format, (pc::line_format{9600, 8, 'N', 1}));
}

TEST_F(channel_test, alt_p_refuses_invalid_parameters) {
  const pc::line_format before = com1->format;
  const std::string status = pc::screen_text(24, 0, 80);
  test::screen_shot shot;
  type("9600Q81");
  keys({test::key_enter});
  shot_at_ms(1, shot);
  keys_at_ms(2, {test::key_enter});
  const int beeps = pc::beep_count();
  term::handle_key(term::key_alt_p);
  ASSERT_TRUE(shot.taken);
  EXPECT_EQ(shot.text(11, 18, 43), "Invalid parameters, Press ENTER to continue");
  EXPECT_EQ(pc::beep_count() - beeps, 1);
  EXPECT_EQ(com1->format, before);
  EXPECT_EQ(pc::screen_text(24, 0, 80), status);

  // Esc in the parameter prompt changes nothing either.
  keys({key_of('1'), term::key_esc});
  term::handle_key(term::key_alt_p);
  EXPECT_EQ(com1->format, before);
  EXPECT_EQ(pc::screen_text(24, 0, 80), status);
}

}  // namespace
