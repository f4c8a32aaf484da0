// SPDX-License-Identifier: GPL-2.0-or-later
// The access and number commands: the password, АОН on and off, the ИВ and АОН numbers, and a
// new password. The handlers are declared in stationcfg/handlers.h.
//
// enter_password talks to the station itself: the password line, and on "Ok" the report and
// `unlocked` set; any other answer clears `unlocked`. The station is sent the line again while
// it does not echo it, at most password_attempts_max times and until the user presses Esc, as
// the progress window says; then "Команда НЕ отработалась" and `unlocked` stays clear. The
// other four build a list for run_commands.
//
// The password is never shown (its fields are hidden) and never written anywhere but to the
// line: field buffers and built lines are wiped after use, and password_cmd, which toggle_aon
// needs to unlock the station after its restart, is wiped whenever `unlocked` is cleared here
// and when the program ends.
#pragma once

#include <cstddef>

#include "stationcfg/connection.h"

namespace stationcfg {

// The last password line: "AT", the six characters of the password field, CR, NUL; all zero
// until a password has been entered.
constexpr size_t password_cmd_size = 20;
extern char password_cmd[password_cmd_size];

// Sends of a password line or of the report request before enter_password gives up: as many
// as the connection allows its repetitions.
constexpr int password_attempts_max = reset_attempts_max;

// Clears `unlocked` and wipes password_cmd: the station no longer counts as unlocked, and
// nothing will send the old password again.
void forget_password();

// A three-digit number field (ИВ and АОН numbers): three characters and NUL, and its line.
constexpr size_t number_field_size = 4;
constexpr size_t number_line_size = 16;
constexpr int iv_number_list_length = 3;
constexpr int aon_number_list_length = 2;
constexpr int aon_toggle_list_length = 5;

// The ИВ number's list: the number line (built into line), cmd_quote_h, cmd_report.
void iv_number_lines(const char* field, char (&line)[number_line_size], const char* (&list)[iv_number_list_length]);
// The АОН number's list: the number line (built into line), cmd_report.
void aon_number_lines(const char* field, char (&line)[number_line_size],
                      const char* (&list)[aon_number_list_length]);
// Whether the report in param_table shows АОН off (or unavailable).
bool aon_shown_off();
// The АОН toggle's list: АОН on or off, cmd_store, cmd_reset, password_cmd (the restart locks
// the station), cmd_report.
void aon_toggle_lines(bool turn_on, const char* (&list)[aon_toggle_list_length]);

// The password field: six characters and NUL.
constexpr size_t password_field_size = 7;
// Builds password_cmd from a password field (blank-padded to six) and makes sure it is wiped
// when the program ends.
void set_password_line(const char* field);

// How the station answered password_cmd.
enum class password_answer { accepted, already_unlocked, wrong, not_taken };
// The exchange of "Ввести пароль" once the password line is set: under the progress window
// the password line, the report on "Ok" (`unlocked` set), the notices of the other answers;
// when the station does not take a line, "Команда НЕ отработалась" and `unlocked` clear.
password_answer send_password();

}  // namespace stationcfg
