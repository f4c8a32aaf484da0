// SPDX-License-Identifier: GPL-2.0-or-later
// The access and number commands of the "Команды" pull-down.
#include "stationcfg/access_commands.h"
#include "stationcfg/way_out.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "pc/bios.h"
#include "pc/machine.h"
#include "serial/timing.h"
#include "stationcfg/command_runner.h"
#include "stationcfg/command_texts.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "winkit/winkit.h"

namespace stationcfg {

char password_cmd[password_cmd_size];

namespace {

namespace t = command_texts;

constexpr winkit::rect password_box{10, 25, 15, 50};
constexpr winkit::rect iv_box{10, 25, 15, 51};
constexpr winkit::rect aon_number_box{10, 20, 15, 57};
constexpr winkit::rect new_password_box{10, 25, 15, 55};

constexpr std::string_view password_mask = "******";
constexpr std::string_view number_mask = "###";
constexpr size_t password_length = password_mask.size();
constexpr size_t number_length = number_mask.size();
constexpr int field_row = 2;
constexpr int password_col = 9, new_password_col = 10, iv_col = 10, aon_number_col = 14;

constexpr size_t password_change_size = 20;
constexpr std::string_view cr = "\r";  // the password lines end in CR alone

constexpr int aon_param_row = 3;  // "АОН" in param_table

constexpr int16_t resend_units = 2;           // between sends of a line the station did not echo
constexpr int32_t password_reply_seconds = 2;
constexpr int32_t report_reply_seconds = 1;
constexpr int16_t answer_notice_units = 10;   // the notices of a refused password
constexpr int32_t failure_seconds = 2;

// Whether this machine's exit list holds the wipe of password_cmd. The mark travels inside the
// entry and clears the flag when the entry goes: run at an exit, or dropped with its machine.
bool exit_wipe_listed = false;
struct exit_wipe_mark {
  ~exit_wipe_mark() { exit_wipe_listed = false; }
};

void wipe_password_at_exit() {
  if (exit_wipe_listed) return;
  exit_wipe_listed = true;
  pc::at_exit([mark = std::make_shared<exit_wipe_mark>()] { wipe(password_cmd, sizeof password_cmd); });
}

// send_command until the station takes the line, 2 units apart; false after
// password_attempts_max failed sends or when the user pressed Esc.
bool send_until_taken(const char* cmd, int progress) {
  for (int attempt = 1;; ++attempt) {
    if (send_command(cmd)) return true;
    if (attempt == password_attempts_max || escape_pressed()) return false;
    show_attempt(progress, attempt + 1, info_text_attr);
    delay_ms(int16_t(resend_units * delay_unit));
  }
}

// The report request after a password answer; its reply is left in reply_buf.
bool request_report(int progress) {
  flush_input(reply_buf);
  if (!send_until_taken(cmd_report, progress)) return false;
  wait_seconds(report_reply_seconds);
  read_reply(reply_buf);
  return true;
}

void show_answer(std::string_view text) {
  show_notice(short_notice_box, info_attr, info_text_attr, text, false,
              notice_ms(answer_notice_units * delay_unit));
}

// The exchange of send_password under its progress window.
password_answer exchange_password(int progress) {
  flush_input(reply_buf);
  if (!send_until_taken(password_cmd, progress)) return password_answer::not_taken;
  wait_seconds(password_reply_seconds);
  read_reply(reply_buf);
  switch (classify_reply(reply_buf)) {
    case 1:
      if (!request_report(progress)) return password_answer::not_taken;
      // The reply to the report is not classified: the station has just said "Ok".
      parse_report(reply_buf);
      show_params();
      unlocked = 1;
      return password_answer::accepted;
    case 0:
      show_answer(t::already_unlocked);
      forget_password();
      // Read so that it does not spill into the next exchange; the window keeps what it shows.
      return request_report(progress) ? password_answer::already_unlocked : password_answer::not_taken;
    default:
      show_answer(t::wrong_password);
      forget_password();
      return password_answer::wrong;
  }
}

// The number dialogs: one shown field of three digits.
void read_number(const winkit::rect& box, std::string_view prompt, int col, char* field) {
  const prompt_line prompts[] = {{0, prompt}};
  const entry_field fields[] = {{field_row, col, number_mask, false, field}};
  entry_dialog(box, prompts, fields);
}

// The password dialogs: one hidden field of six characters.
void read_password(const winkit::rect& box, std::string_view prompt, int col, char* field) {
  const prompt_line prompts[] = {{0, prompt}};
  const entry_field fields[] = {{field_row, col, password_mask, true, field}};
  entry_dialog(box, prompts, fields);
}

}  // namespace

void forget_password() {
  unlocked = 0;
  wipe(password_cmd, sizeof password_cmd);
}

void set_password_line(const char* field) {
  wipe(password_cmd, sizeof password_cmd);
  compose_line(password_cmd, sizeof password_cmd, {cmd_prefix, {field, password_length}, cr});
  wipe_password_at_exit();
}

password_answer send_password() {
  // What to clear once the exchange is over; a refused password_cmd is wiped during it.
  char secret[password_length];
  std::memcpy(secret, password_cmd + std::strlen(cmd_prefix), password_length);
  int progress = open_progress_window();
  password_answer answer = exchange_password(progress);
  wipe_exchange({secret, password_length});
  wipe(secret, sizeof secret);
  winkit::activate_window(progress);
  winkit::close_window();
  if (answer == password_answer::not_taken) {
    forget_password();
    show_notice(short_notice_box, failure_attr, failure_text_attr, t::command_failed, true,
                notice_seconds(failure_seconds));
  }
  return answer;
}

void enter_password() {
  if (!check_connection()) return;
  char field[password_field_size];
  static_assert(password_length + 1 == password_field_size);
  read_password(password_box, t::enter_password, password_col, field);
  // A blank first character is how the user backs out: Esc does not end the entry.
  if (field[0] == ' ') {
    wipe(field, sizeof field);
    return;
  }
  set_password_line(field);
  wipe(field, sizeof field);
  send_password();
}

bool aon_shown_off() {
  const char* row = param_table[aon_param_row];
  std::string_view aon(row, strnlen(row, param_width));
  return aon.find(t::aon_unavailable.view()) != std::string_view::npos ||
         aon.find(t::aon_off.view()) != std::string_view::npos;
}

void aon_toggle_lines(bool turn_on, const char* (&list)[aon_toggle_list_length]) {
  // The restart locks the station: the password that it last accepted unlocks it again.
  const char* const lines[] = {turn_on ? cmd_aon_on : cmd_aon_off, cmd_store, cmd_reset, password_cmd, cmd_report};
  std::copy(std::begin(lines), std::end(lines), list);
}

void toggle_aon() {
  const char* list[aon_toggle_list_length];
  aon_toggle_lines(aon_shown_off(), list);
  run_commands(aon_toggle_list_length, list);
  wipe_exchange({password_cmd + std::strlen(cmd_prefix), password_length});
}

void iv_number_lines(const char* field, char (&line)[number_line_size], const char* (&list)[iv_number_list_length]) {
  compose_line(line, sizeof line, {cmd_iv_prefix, field, cmd_eol});
  list[0] = line;
  list[1] = cmd_quote_h;
  list[2] = cmd_report;
}

void aon_number_lines(const char* field, char (&line)[number_line_size],
                      const char* (&list)[aon_number_list_length]) {
  compose_line(line, sizeof line, {cmd_aon_number_prefix, field, cmd_eol});
  list[0] = line;
  list[1] = cmd_report;
}

void change_iv_number() {
  if (!check_connection()) return;
  char field[number_field_size];
  static_assert(number_length + 1 == number_field_size);
  read_number(iv_box, t::enter_iv_number, iv_col, field);
  char line[number_line_size];
  const char* list[iv_number_list_length];
  iv_number_lines(field, line, list);
  run_commands(iv_number_list_length, list);
}

void change_aon_number() {
  if (!check_connection()) return;
  char field[number_field_size];
  read_number(aon_number_box, t::enter_aon_number, aon_number_col, field);
  char line[number_line_size];
  const char* list[aon_number_list_length];
  aon_number_lines(field, line, list);
  run_commands(aon_number_list_length, list);
}

void change_password() {
  if (!check_connection()) return;
  char field[password_length + 1];
  read_password(new_password_box, t::enter_new_password, new_password_col, field);
  if (field[0] == ' ') {
    wipe(field, sizeof field);
    return;
  }
  std::string_view typed(field, password_length);
  char line[password_change_size];
  compose_line(line, sizeof line, {cmd_password_prefix, typed, typed, cr});
  const char* const list[] = {line, cmd_report};
  // The answer is 1 also when the run was refused; the new password goes in then too.
  if (run_commands(2, list) == 1) std::memcpy(password_cmd + std::strlen(cmd_prefix), field, password_length);
  wipe_exchange(typed);
  wipe(line, sizeof line);
  wipe(field, sizeof field);
}

}  // namespace stationcfg
