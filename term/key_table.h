// SPDX-License-Identifier: GPL-2.0-or-later
// The key commands: the table that maps a function, cursor or Alt key to its command, the help
// screen that F1 shows, and the commands that concern only the terminal itself.
//
// Principles of operation. handle_key sends every key that carries a character; command_key
// runs the command of any other key. F1 is not in the table: it shows the help, and the key that
// closes the help is taken as if it had been pressed then, so F1 then Alt-D opens the dial
// prompt at once. Every command takes the key code that called it.
#pragma once

#include <cstdint>

namespace term {

// Key codes of the BIOS keyboard service: scan code high, ASCII code low.
constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_f1 = 0x3B00;
constexpr uint16_t key_f2 = 0x3C00;
constexpr uint16_t key_f9 = 0x4300;
constexpr uint16_t key_f10 = 0x4400;
constexpr uint16_t key_alt_c = 0x2E00;
constexpr uint16_t key_alt_d = 0x2000;
constexpr uint16_t key_alt_e = 0x1200;
constexpr uint16_t key_alt_h = 0x2300;
constexpr uint16_t key_alt_l = 0x2600;
constexpr uint16_t key_alt_n = 0x3100;
constexpr uint16_t key_alt_p = 0x1900;
constexpr uint16_t key_alt_s = 0x1F00;
constexpr uint16_t key_alt_x = 0x2D00;
constexpr uint16_t key_pgup = 0x4900;
constexpr uint16_t key_pgdn = 0x5100;

using key_command_fn = void (*)(uint16_t key);
struct key_command {
  uint16_t key;  // 0 ends the table
  key_command_fn command;
};
// Searched from the first entry; the first match runs.
extern const key_command key_table[];

// Runs the command of a key whose ASCII code is 0 (F1 first shows the help).
void command_key(uint16_t key);
// Shows the help until a key is pressed; returns that key's code.
uint16_t show_help();

// The terminal's own commands.
void clear_terminal(uint16_t key);   // Alt-C: the terminal window cleared in attr_base
void toggle_echo(uint16_t key);      // Alt-E
void toggle_linefeed(uint16_t key);  // Alt-L
void toggle_log(uint16_t key);       // F2: "term.log" appended to, or closed
void nothing_now(uint16_t key);      // F9, F10
void exit_term(uint16_t key);        // Alt-X: leaves after "Exit Term ?" is confirmed

}  // namespace term
