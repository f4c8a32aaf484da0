// SPDX-License-Identifier: GPL-2.0-or-later
// The Com Port Control option of Telnet (RFC 2217): the commands a client sends to set the
// remote port up, and the meaning of what the server sends back. Pure: no I/O, no clock.
//
// Principles of operation. Every command is a subnegotiation of option 44 whose payload is a
// command code and a value; the server answers a client's command with the code plus 100 and
// the value the port now has, and tells of its lines by NOTIFY-MODEMSTATE (107) and
// NOTIFY-LINESTATE (106) on its own. SET-CONTROL carries several settings in one code space,
// so its values are sorted into groups (outbound flow, break, DTR, RTS, inbound flow): an
// answer belongs to the last request of its group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/wire.h"

namespace host {

namespace rfc2217 {
// Client to server; the server's answers and notifications are these plus server_offset.
constexpr uint8_t signature = 0, set_baudrate = 1, set_datasize = 2, set_parity = 3, set_stopsize = 4,
                  set_control = 5, notify_linestate = 6, notify_modemstate = 7, flowcontrol_suspend = 8,
                  flowcontrol_resume = 9, set_linestate_mask = 10, set_modemstate_mask = 11, purge_data = 12;
constexpr uint8_t server_offset = 100;
// The value of SET-BAUDRATE, -DATASIZE, -PARITY and -STOPSIZE that asks for the present one.
constexpr uint8_t request = 0;

// SET-CONTROL values (0, 4, 7, 10 and 13 ask for the present setting of their group).
constexpr uint8_t request_outbound_flow = 0, request_inbound_flow = 13;
constexpr uint8_t outbound_none = 1, break_on = 5, break_off = 6, dtr_on = 8, dtr_off = 9, rts_on = 11,
                  rts_off = 12, inbound_none = 14;
enum class control_group : uint8_t { outbound_flow, brk, dtr, rts, inbound_flow, none };
constexpr int control_groups = 5;
control_group group_of(uint8_t control_value);

// NOTIFY-MODEMSTATE bits.
constexpr uint8_t ms_delta_cts = 0x01, ms_delta_dsr = 0x02, ms_ri_trailing = 0x04, ms_delta_dcd = 0x08,
                  ms_cts = 0x10, ms_dsr = 0x20, ms_ri = 0x40, ms_dcd = 0x80;
// NOTIFY-LINESTATE bits.
constexpr uint8_t ls_overrun = 0x02, ls_parity = 0x04, ls_framing = 0x08, ls_break = 0x10;
// The line states we ask to hear of: the errors that travel with a received character.
constexpr uint8_t ls_errors = ls_overrun | ls_parity | ls_framing | ls_break;
}  // namespace rfc2217

// A command and its value (a baud rate is four bytes; SIGNATURE, FLOWCONTROL-SUSPEND and
// FLOWCONTROL-RESUME carry none; every other value is one byte).
struct rfc2217_command {
  uint8_t code = 0;
  uint32_t value = 0;
  bool operator==(const rfc2217_command&) const = default;
};

// The whole subnegotiation for a command, ready to send.
std::string rfc2217_encode(const rfc2217_command& command);
// The command in a subnegotiation payload of option 44 (the code, then its value); nullopt
// when it is too short for its code. A SIGNATURE's text is not a value: its value is 0.
std::optional<rfc2217_command> rfc2217_decode(std::string_view payload);

// The commands that give the remote port a UART's speed and format (speed only once known).
std::vector<rfc2217_command> rfc2217_format_commands(const pc::line_format& format);

// Whether a command's value asks for the present setting rather than setting one (code is a
// client command code).
bool rfc2217_is_request(uint8_t code, uint32_t value);
// Whether a value is a setting the port can have (an answer that gives no setting is none).
bool rfc2217_is_setting(uint8_t code, uint32_t value);

// How a setting reads in a message: "9600 baud", "7 data bits", "even parity", "1.5 stop bits",
// "DTR off"; code is a client command code.
std::string rfc2217_describe(uint8_t code, uint32_t value);

// The modem lines a NOTIFY-MODEMSTATE gives. When its delta bits tell of a change that the
// last known lines do not show (a line that went and came back between two notifications),
// the state in between comes first, so the UART sees both edges.
std::vector<pc::modem_lines> rfc2217_modem_steps(const pc::modem_lines& last, uint8_t state);

// The line-status bits of a received character for a NOTIFY-LINESTATE's errors.
uint8_t rfc2217_rx_errors(uint8_t line_state);

}  // namespace host
