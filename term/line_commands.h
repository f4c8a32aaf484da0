// SPDX-License-Identifier: GPL-2.0-or-later
// The commands that act on the line or on the station at its other end: dial, step or set the
// channel, change the line format, send "Term.Ini", hang up.
//
// Principles of operation. A command is queued whole on the line; those that expect an answer
// then wait for "OK" (an exact O followed by K in either case) among the received characters,
// which are shown and logged as they come, counting timer ticks of the kit's counter. No key is
// read during a wait. An unanswered command gets a message box and is neither repeated nor
// undone.
#pragma once

#include <cstdint>
#include <cstdio>

namespace term {

constexpr int wait_found = 0;
constexpr int wait_timed_out = -3;

constexpr int16_t first_channel = 1, last_channel = 641;
constexpr int16_t start_channel = 100;
constexpr size_t dial_command_size = 30;

extern int16_t channel;                        // the channel last selected
extern char dial_command[dial_command_size];   // the dial command being sent
extern std::FILE* ini_file;                    // "Term.Ini" while Alt-S sends it

// Queues a NUL-terminated text whole; a text that does not fit is dropped.
void send_string(const char* text);
// wait_found once the expected text is among the characters received within n ticks (those
// already waiting count), else wait_timed_out. Every character taken is shown and logged.
int wait_for_text(const char* expected, uint32_t ticks);
// Waits n ticks for "OK"; on time-out the "Modem does not respond" box. Then 7 ticks' pause.
void expect_ok(uint32_t ticks);
// Flips DTR and its indicator.
void toggle_dtr();

void dial_number(uint16_t key);     // Alt-D
void step_channel(uint16_t key);    // PgUp, PgDn
void set_channel(uint16_t key);     // Alt-N
void change_params(uint16_t key);   // Alt-P
void send_ini_file(uint16_t key);   // Alt-S
void hang_up(uint16_t key);         // Alt-H

// The number at the start of an answer as the channel takes it: blanks and tabs skipped, an
// optional sign, the digits up to the first other character, 0 without digits; the low 16 bits.
int16_t channel_number(const char* text);

// Back to the initial values, for tests.
void reset_line_commands();

}  // namespace term
