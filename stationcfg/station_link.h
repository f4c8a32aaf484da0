// SPDX-License-Identifier: GPL-2.0-or-later
// The console's only road to the station: empty the receive side, send a command with every
// character checked against its echo (up to three attempts), collect the reply until the line
// falls silent, and classify it as "Ok", "ERROR" or neither. All of it polls the serial driver
// and busy-waits on the timing services; no key is read meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stationcfg {

// The station's last reply, always followed by two NUL bytes: at most 1998 characters.
constexpr size_t reply_buf_size = 2000;
extern char reply_buf[reply_buf_size];

// The fixed command strings. Callers that must know which command they sent compare the
// address (the same table entry), never the text.
extern const char cmd_reset[];        // "ATZ1" + five blanks + LF CR
extern const char cmd_report[];       // "AT\S" LF CR
extern const char cmd_aon_on[];       // "AT&Y1" LF CR
extern const char cmd_aon_off[];      // "AT&Y0 " LF CR
extern const char cmd_quote_h[];      // AT"H LF CR
extern const char cmd_store[];        // "AT&W" LF CR
extern const char cmd_pct_a[];        // "AT%A" LF CR
extern const char cmd_prefix[];       // "AT"
extern const char cmd_iv_prefix[];    // "AT\A"
extern const char cmd_aon_number_prefix[];  // "AT+E"
extern const char cmd_password_prefix[];    // "AT\C"
extern const char cmd_pct_c_prefix[];       // "AT%C"
extern const char cmd_pct_c_tail[];         // "%C"
extern const char cmd_transmit_level_prefix[];  // "ATS25="
extern const char cmd_detect_level_prefix[];    // "AT%U"
extern const char cmd_gain_prefix[];            // "AT%N"
extern const char cmd_eol[];          // LF CR
extern const char reply_ok[];         // "Ok"
extern const char reply_error[];      // "ERROR"

// Empty buf, drain the receive queue, wait 2 units, drain again.
void flush_input(char* buf);
// Collect characters into buf until about 600 ms + 2 s of silence; 1 when any arrived.
int16_t read_reply(char* buf);
// Send cmd character by character, each checked against its echo; 1 when all came back.
int16_t send_echoed(const char* cmd);
// send_echoed up to three times; after three failures the "Станция НЕ отвечает " window for
// 2 s and 0.
int16_t send_command(const char* cmd);
// After an exchange that carried the password (its characters, trailing blanks aside): every
// copy of it in reply_buf is cleared, and so are the spent slots of the driver's rings, of
// every UART's FIFOs and of the buffers of the wires behind them (characters still waiting
// stay, and so does the rest of the reply).
void wipe_exchange(std::string_view password);
// 1 when text contains "ok", 0 when it does not but contains "error", -1 otherwise (Latin
// letters compared without regard to case).
int16_t classify_reply(char* text);

}  // namespace stationcfg
