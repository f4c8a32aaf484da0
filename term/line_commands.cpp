// SPDX-License-Identifier: GPL-2.0-or-later
// Sending, waiting for "OK", and the commands for dialling, the channel, the line format and
// hanging up.
#include "term/line_commands.h"

#include <cstring>
#include <string>

#include "linekit/join_text.h"
#include "linekit/line.h"
#include "linekit/ticks.h"
#include "term/key_table.h"
#include "term/prompt_box.h"
#include "term/state.h"
#include "term/texts.h"

namespace term {

int16_t channel = start_channel;
char dial_command[dial_command_size] = {};
std::FILE* ini_file = nullptr;

namespace {

constexpr int dial_answer_max = 24;
constexpr int channel_answer_max = 10;
constexpr int params_answer_max = 10;

constexpr uint32_t after_answer_ticks = 7;       // about 0.38 s
constexpr uint32_t step_answer_ticks = 15;       // about 0.82 s
constexpr uint32_t set_answer_ticks = 40;        // about 2.2 s
constexpr uint32_t dtr_low_ticks = 5;            // about 0.27 s
constexpr uint32_t before_escape_ticks = 19;     // about 1.04 s
constexpr uint32_t after_escape_ticks = 45;      // about 2.47 s
constexpr uint32_t hang_up_answer_ticks = 24;    // about 1.32 s

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const char* b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

// A message box: no answer, closed by Enter or Esc.
void show_message(std::string_view text) {
  char none[1];
  prompt_box(none, text, 0);
}

// The prefix, the channel text and CR, then the wait for the answer.
void send_channel(const char* number, uint32_t answer_ticks) {
  send_string(texts::channel_prefix);
  send_string(number);
  send_string(texts::command_end);
  expect_ok(answer_ticks);
}

}  // namespace

void send_string(const char* text) { linekit::line_write(*port, text, std::strlen(text)); }

int wait_for_text(const char* expected, uint32_t ticks) {
  const size_t length = std::strlen(expected);
  if (length == 0) return wait_found;
  linekit::tick_timer timer;
  linekit::timeout_start(timer, ticks);
  std::string window;
  window.reserve(length);
  while (!linekit::timeout_over(timer)) {
    if (!linekit::line_pending(*port)) continue;
    char ch = char(show_received(linekit::line_get(*port)) & 0xFF);  // as received, before CR becomes LF
    if (window.size() == length) window.erase(0, 1);
    window += ch;
    // The first character must match exactly: "OK" and "Ok" answer, "ok" does not.
    if (window.size() == length && window[0] == expected[0] && same_ignoring_case(window, expected))
      return wait_found;
  }
  return wait_timed_out;
}

void expect_ok(uint32_t ticks) {
  if (wait_for_text(texts::answer_ok, ticks) != wait_found) show_message(texts::no_response_message);
  linekit::tick_delay(after_answer_ticks);
}

void toggle_dtr() {
  dtr_on = dtr_on ? 0 : 1;
  linekit::line_dtr(*port, dtr_on);
  show_dtr_indicator(dtr_on);
}

void dial_number(uint16_t) {
  char answer[dial_answer_max + 1];
  if (prompt_box(answer, texts::number_prompt, dial_answer_max) != prompt_typed) return;
  if (answer[0] == 'p' || answer[0] == 'P')
    linekit::join_text(dial_command, texts::pulse_dial, answer + 1, texts::command_end);
  else
    linekit::join_text(dial_command, texts::tone_dial, answer, texts::command_end);
  send_string(dial_command);  // what answers is shown by the main loop
}

void step_channel(uint16_t key) {
  const int16_t before = channel;
  // The range wraps only at its two ends; a channel set outside it steps without wrapping.
  if (key == key_pgup)
    channel = before == last_channel ? first_channel : int16_t(before + 1);
  else if (key == key_pgdn)
    channel = before == first_channel ? last_channel : int16_t(before - 1);
  else
    return;
  char number[8];
  std::snprintf(number, sizeof number, "%d", int(channel));
  send_channel(number, step_answer_ticks);
}

int16_t channel_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;  // only the low 16 bits are kept, so wrapping arithmetic is exact enough
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint32_t(*p - '0');
  if (negative) value = 0u - value;
  return int16_t(uint16_t(value));
}

void set_channel(uint16_t) {
  char answer[channel_answer_max + 1];
  if (prompt_box(answer, texts::channel_prompt, channel_answer_max) != prompt_typed) return;
  channel = channel_number(answer);
  send_channel(answer, set_answer_ticks);  // the text as typed, not the number
}

void change_params(uint16_t) {
  char answer[params_answer_max + 1];
  if (prompt_box(answer, texts::params_prompt, params_answer_max) != prompt_typed) return;
  // The open line is reprogrammed in place; on failure it keeps its speed and format.
  if (linekit::line_setup(*port, answer) != linekit::line_ok) {
    show_message(texts::invalid_params_message);
    return;
  }
  show_params_indicator(answer);
}

void hang_up(uint16_t) {
  if (dtr_on == 1) toggle_dtr();
  linekit::line_drop_output(*port);
  linekit::line_drop_input(*port);
  linekit::tick_timer timer;
  linekit::timeout_start(timer, dtr_low_ticks);
  // DTR low is enough for a modem that drops the carrier: it comes back up at once.
  for (;;) {
    if (!linekit::line_carrier(*port)) {
      toggle_dtr();
      return;
    }
    if (linekit::timeout_over(timer)) break;
  }
  toggle_dtr();
  linekit::tick_delay(before_escape_ticks);
  send_string(texts::escape_to_command_mode);
  linekit::tick_delay(after_escape_ticks);
  send_string(texts::hang_up_command);
  expect_ok(hang_up_answer_ticks);
}

void reset_line_commands() {
  channel = start_channel;
  dial_command[0] = '\0';
  if (ini_file) std::fclose(ini_file);
  ini_file = nullptr;
}

}  // namespace term
