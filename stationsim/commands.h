// SPDX-License-Identifier: GPL-2.0-or-later
// What the station does with one command line: the AT command set, locking and the password.
//
// A line is the bytes before CR with LF removed. "AT" and command letters are taken in either
// case; the password is compared byte for byte. A line of "AT" and exactly six characters that
// equals the password is the password line (even where it also reads as a command); otherwise a
// known command is carried out, and any other line of "AT" plus six characters is a password
// attempt. Setting commands need the station unlocked; the report, restart, channel selection,
// dialling and hang-up do not.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "stationsim/settings.h"

namespace stationsim {

struct station_state {
  settings live, stored;
  bool locked = true;
  call_state call = call_state::searching;
  // AT%A and AT%C build a channel list, AT\A an ИВ number; AT"H puts them into the live settings.
  std::array<int, channel_slots> pending_channels{};
  int pending_position = -1;  // next slot for AT%C; -1 while no list has been begun
  int pending_iv = -1;        // -1: none
};

struct command_result {
  std::string reply;     // the bytes to send, framed
  bool restart = false;  // the station restarts; the report follows after the restart delay
  bool secret = false;   // the line carries a password: never log it in clear
};

// Carry out one line (the empty line is not a command: no reply).
command_result execute(station_state& st, std::string_view line);

// The state right after a restart: the stored settings, locked, no call, nothing pending.
void restart(station_state& st);

// The reply words and their framing: CR LF, text, CR LF.
std::string framed(std::string_view text);
extern const std::string reply_ok;     // framed "Ok"
extern const std::string reply_error;  // framed "ERROR"
// The answer to a wrong password: neither result word, so the console can tell it apart.
extern const std::string reply_wrong_password;

// Whether bytes are acceptable as a password: six characters the console's password field
// can hold (printable ASCII, the Cyrillic letters А..п and р..я, 0xB0..0xB3), the first not a
// blank (the console cannot send a password that begins with one).
bool valid_password(std::string_view pw);

}  // namespace stationsim
