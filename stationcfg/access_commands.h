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

}  // namespace stationcfg
