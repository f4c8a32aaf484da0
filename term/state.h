// SPDX-License-Identifier: GPL-2.0-or-later
// term's program state, display attributes, status line, and the operations its key and line
// commands build on.
//
// Principles of operation. start_term shows the usage line, reads the command line, opens the
// line and draws the status line; main_loop then polls the keyboard and the receive ring for
// ever, handing each key to handle_key and each received character to show_received. All state
// is global and lives for the whole run, as on the original.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "linekit/line.h"

namespace term {

// ---- program state ----------------------------------------------------------------------

extern char port_name[5];      // "COM1" or "COM2"
extern uint16_t port_base;     // UART base address
extern uint8_t irq_mask;       // the port's bit in the 8259 mask register
extern uint8_t irq_number;     // interrupt number of the port's IRQ
extern char line_params[10];   // parameter text handed to the open
extern std::unique_ptr<linekit::line_record> port;  // created at start-up, closed at exit
extern int16_t linefeed_on;    // received (and echoed) CR shown as LF
extern int16_t echo_on;        // local echo of typed characters
extern int16_t dtr_on;         // DTR as the status line shows it
extern std::FILE* log_file;    // "term.log" while logging is on (through the log_ calls below)
extern int16_t tilde_run;      // consecutive '~' received

// Line record sizes.
constexpr uint32_t receive_ring_size = 4096;
constexpr uint32_t transmit_ring_size = 1050;

// Back to the initial values: closes the line and the log, removes the tick counter. For
// tests, with the machine still on.
void reset_state();

// ---- the log -----------------------------------------------------------------------------

// Opens "term.log" for appending (a regular file only, never through a symbolic link; created
// with mode 0600) into log_file; false when it cannot be opened.
bool log_open();
// Every character given to the screen, received or echoed, comes here: it is appended when it
// is text, no part of an escape sequence or control string, whether the console carried the
// sequence out or drew it (log_file.cpp says which bytes a sequence takes). A write that fails
// turns logging off (LOG off on the status line) and keeps the reason.
void log_put(uint8_t ch);
// Turns LOG off on the status line when a flush at an idle point failed.
void log_settle();
// Closes the log; what was still buffered is written, and a failure to write it kept.
void log_close();
// From start-up on: the log reaches the file at every idle point and on every way out.
void log_watch();
// Closes the log and gives the reason logging was turned off (empty when it never failed),
// forgetting it.
std::string log_take_failure();
// Closes the log, forgets why it failed and where the screen's characters stood in a sequence.
void log_reset();
// The line for the user's terminal once the program has ended, or empty.
std::string log_farewell();

// ---- display attributes -----------------------------------------------------------------

extern uint8_t attr_base;   // background, shade, erased indicators, term's own messages
extern uint8_t attr_alert;  // usage line, prompt text; + attr_blink for DTR off
extern uint8_t attr_on;     // indicators that are on, port name, line parameters
extern uint8_t attr_frame;  // prompt box frames
extern uint8_t attr_input;  // prompt box interiors and answers
constexpr uint8_t attr_blink = 0x80;

// The colour set for video mode 3, the monochrome set for any other.
void choose_attributes(int video_mode);

// ---- the screen -------------------------------------------------------------------------

constexpr int terminal_top = 0, terminal_bottom = 23, terminal_left = 0, terminal_right = 79;
constexpr int status_row = 24;
constexpr uint8_t shade = 0xB2;  // ▓
constexpr int status_dtr_col = 10;
constexpr int status_echo_col = 15;
constexpr int status_lf_col = 21;
constexpr int status_log_col = 25;
constexpr int status_port_col = 60;
constexpr int status_params_col = 65;
constexpr int status_params_cells = 10;

// Row 24: shade, port name, line parameters, DTR on; ECHO, LF and LOG off.
void draw_status_line();
// Each indicator as the status-line table gives it ("DTR" blinks in attr_alert when off).
void show_dtr_indicator(int on);
void show_echo_indicator(int on);
void show_lf_indicator(int on);
void show_log_indicator(int on);
// Refills the parameter cells with shade and writes text there in upper case.
void show_params_indicator(const char* text);
// Upper case in place (ASCII letters); returns text.
char* upper_in_place(char* text);

// ---- start-up, main loop, received characters ---------------------------------------------

// The command-line rules: only the first two arguments are examined.
void read_command_line(int argc, const char* const* argv);
// What the user is told about the command line last read, a line for each parameter text it
// ignored for its length: "term: 115200n81: 9 characters or more is ignored; the line opens at
// 4800N81; Alt-P sets 115200" (the speed the text asked for, when it is a text the line takes).
std::vector<std::string> command_line_notices();
// Start-up up to the main loop: 0 with the line open and the tick counter installed, or the
// open error code after the failure text has been written.
int start_term(int argc, const char* const* argv);
[[noreturn]] void main_loop();
// One pass: at most one key and one received character.
void main_loop_pass();
// A key code (scan code high, ASCII low) from the main loop.
void handle_key(uint16_t key);

// Shows (and logs) one character received from the line; returns value unchanged.
uint16_t show_received(uint16_t value);
// Writes ch through the console and hands it to the log (log_put): the rule for received and
// echoed characters alike.
void show_and_log(uint8_t ch);

// Leaving: the tick counter removed, the line closed, the full screen cleared, exit status 0.
[[noreturn]] void leave_term();

// The screen's text from the top down to its last non-blank row, as UTF-8 lines: what the user
// must still see after the program has ended (the failure messages).
std::string screen_messages();

}  // namespace term
