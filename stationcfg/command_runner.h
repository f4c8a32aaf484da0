// SPDX-License-Identifier: GPL-2.0-or-later
// The command runner and the dialog patterns of the menu commands.
//
// Principles of operation. A menu command that changes the station builds a short list of
// command lines and hands it to run_commands. The runner refuses (with its notices, sending
// nothing) unless a station is connected and unlocked; otherwise it sends the lines one by one
// through the station link, each flushed before, echo-checked, and answered "Ok", under a
// progress window. cmd_reset and cmd_report are recognised by address, not by text: after the
// reset nothing is read and the station gets 6 s to restart; the reply to the report is parsed
// into param_table and drawn. The first line that fails ends the run with "Команда НЕ
// отработалась"; the lines after it are not sent.
//
// The handlers open their windows through show_notice and entry_dialog, and most of them begin
// with check_connection. Every window here has a double border in one attribute and a shadow;
// one that cannot be opened ends the program with exit code 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "winkit/window.h"

namespace stationcfg {

// Information windows: light cyan on blue, text white on blue.
constexpr uint8_t info_attr = 0x1B;
constexpr uint8_t info_text_attr = 0x1F;
// Failure windows: light cyan on red, text white on red.
constexpr uint8_t failure_attr = 0x4B;
constexpr uint8_t failure_text_attr = 0x4F;

// The rectangles of the notices: the wide one of refusals and range errors, the short one of
// password answers and the failure notice, and the progress window.
constexpr winkit::rect notice_box{10, 20, 14, 60};
constexpr winkit::rect short_notice_box{10, 25, 14, 50};
constexpr winkit::rect progress_box{10, 25, 14, 60};

// How long a notice stays: whole seconds on the seconds clock, or milliseconds.
struct notice_wait {
  bool in_seconds;
  int32_t amount;
};
constexpr notice_wait notice_seconds(int32_t n) { return {true, n}; }
constexpr notice_wait notice_ms(int32_t n) { return {false, n}; }

// Opens a window on box (double border, window_attr for border and interior) with its shadow,
// prints text centred on window row 1 in text_attr, beeps when asked, waits, and closes it.
void show_notice(const winkit::rect& box, uint8_t window_attr, uint8_t text_attr, std::string_view text,
                 bool bell, notice_wait wait);

// The prompt lines and input fields of an entry dialog.
struct prompt_line {
  int row;  // window row; the text is centred on it
  std::string_view text;
};
struct entry_field {
  int row, col;           // window position
  std::string_view mask;  // '%' digit or blank, '#' digit, '*' a typeable character
  bool hidden;            // shows a blank for every character typed
  char* buffer;           // mask length + 1 bytes
};
// Opens a window on box (attribute 0x1B) with the prompts and the fields, reads the form until
// Enter in the last field or Ctrl-Enter (Esc does not end it; Alt-X reaches the exit question),
// and closes it. Each buffer then holds its field's text blank-padded to the mask length.
void entry_dialog(const winkit::rect& box, std::span<const prompt_line> prompts, std::span<const entry_field> fields);

// A field's text read as a decimal number: leading blanks skipped, then the digits up to the
// first non-digit; blanks only give 0.
int field_value(const char* text);

// The connection pre-check: true when a station is connected; otherwise "Выполните команду
// <Соединить>" for 2 s without a beep, and false: the handler ends without sending anything.
bool check_connection();

// Opens the progress window ("Отрабатывается команда") and answers its handle.
int open_progress_window();

// Sends count command lines (NUL-terminated, each with its own line end) and answers 1 when
// every line was taken or when the run was refused (not connected, or no password accepted),
// 0 when a line failed.
int16_t run_commands(int16_t count, const char* const commands[]);

// Writes the concatenation of parts into out (size bytes, NUL-terminated), cut to fit.
void compose_line(char* out, size_t size, std::initializer_list<std::string_view> parts);

// Overwrites a buffer that held a secret, in a way the compiler keeps.
void wipe(void* buffer, size_t size);

}  // namespace stationcfg
