// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/rfc2217_codec.h"

#include "host/telnet_codec.h"

namespace host {

using namespace rfc2217;

namespace {

// SET-PARITY values, in the order of line_format's letters.
constexpr std::string_view parity_letters = "NOEMS";
constexpr const char* parity_names[] = {"no", "odd", "even", "mark", "space"};
constexpr uint8_t stop_one = 1, stop_two = 2, stop_one_and_half = 3;

// A baud rate is four octets; SIGNATURE's text is no value, and FLOWCONTROL-SUSPEND and
// -RESUME have none; every other value is one octet.
size_t value_size(uint8_t code) {
  const uint8_t client = code >= server_offset ? uint8_t(code - server_offset) : code;
  if (client == set_baudrate) return 4;
  if (client == signature || client == flowcontrol_suspend || client == flowcontrol_resume) return 0;
  return 1;
}

}  // namespace

control_group rfc2217::group_of(uint8_t v) {
  // Each group's request for its present setting is answered with a setting of the group.
  if (v <= 3 || v == 17 || v == 19) return control_group::outbound_flow;  // DCD and DSR flow: outbound
  if (v <= 6) return control_group::brk;
  if (v <= 9) return control_group::dtr;
  if (v <= 12) return control_group::rts;
  if (v <= 16 || v == 18) return control_group::inbound_flow;  // DTR flow: inbound
  return control_group::none;
}

std::string rfc2217_encode(const rfc2217_command& c) {
  std::string payload{char(c.code)};
  for (size_t i = value_size(c.code); i-- > 0;) payload.push_back(char((c.value >> (8 * i)) & 0xFF));
  return telnet_subnegotiation(telnet::com_port, payload);
}

std::optional<rfc2217_command> rfc2217_decode(std::string_view p) {
  if (p.empty()) return std::nullopt;
  rfc2217_command c{uint8_t(p[0]), 0};
  const size_t size = value_size(c.code);
  if (p.size() < 1 + size) return std::nullopt;
  for (size_t i = 1; i <= size; ++i) c.value = (c.value << 8) | uint8_t(p[i]);
  return c;
}

std::vector<rfc2217_command> rfc2217_format_commands(const pc::line_format& f) {
  std::vector<rfc2217_command> out;
  if (f.baud != 0) out.push_back({set_baudrate, f.baud});
  out.push_back({set_datasize, f.data_bits});
  size_t parity = parity_letters.find(f.parity);
  out.push_back({set_parity, uint32_t(parity == std::string_view::npos ? 1 : parity + 1)});
  // A 16550 with 5 data bits and its two-stop-bit setting sends one and a half.
  uint8_t stop = f.stop_bits == 1 ? stop_one : f.data_bits == 5 ? stop_one_and_half : stop_two;
  out.push_back({set_stopsize, stop});
  return out;
}

bool rfc2217_is_request(uint8_t code, uint32_t v) {
  if (code == set_control) return v == 0 || v == 4 || v == 7 || v == 10 || v == 13;
  return (code >= set_baudrate && code <= set_stopsize) && v == request;
}

bool rfc2217_is_setting(uint8_t code, uint32_t v) {
  switch (code) {
    case set_baudrate: return v != 0;
    case set_datasize: return v >= 5 && v <= 8;
    case set_parity: return v >= 1 && v <= parity_letters.size();
    case set_stopsize: return v >= stop_one && v <= stop_one_and_half;
    case set_control: return !rfc2217_is_request(code, v) && group_of(uint8_t(v)) != control_group::none;
  }
  return false;
}

std::string rfc2217_describe(uint8_t code, uint32_t v) {
  switch (code) {
    case set_baudrate: return std::to_string(v) + " baud";
    case set_datasize: return std::to_string(v) + " data bits";
    case set_parity:
      return v >= 1 && v <= 5 ? std::string(parity_names[v - 1]) + " parity" : "parity " + std::to_string(v);
    case set_stopsize:
      return v == stop_one ? "1 stop bit" : v == stop_two ? "2 stop bits" : v == stop_one_and_half ? "1.5 stop bits"
                                                                                                   : "stop size " + std::to_string(v);
    case set_control:
      switch (v) {
        case outbound_none: return "no flow control out";
        case 2: return "XON/XOFF out";
        case 3: return "hardware flow control out";
        case break_on: return "break on";
        case break_off: return "break off";
        case dtr_on: return "DTR on";
        case dtr_off: return "DTR off";
        case rts_on: return "RTS on";
        case rts_off: return "RTS off";
        case inbound_none: return "no flow control in";
        case 15: return "XON/XOFF in";
        case 16: return "hardware flow control in";
        case 17: return "DCD flow control out";
        case 18: return "DTR flow control in";
        case 19: return "DSR flow control out";
      }
      return "control " + std::to_string(v);
  }
  return "command " + std::to_string(code) + " value " + std::to_string(v);
}

std::vector<pc::modem_lines> rfc2217_modem_steps(const pc::modem_lines& last, uint8_t s) {
  pc::modem_lines now{bool(s & ms_cts), bool(s & ms_dsr), bool(s & ms_dcd), bool(s & ms_ri)};
  pc::modem_lines between = last;
  bool hidden = false;
  auto edge = [&](bool before, bool after, bool changed, bool& line) {
    if (changed && before == after) {
      line = !after;
      hidden = true;
    }
  };
  edge(last.cts, now.cts, s & ms_delta_cts, between.cts);
  edge(last.dsr, now.dsr, s & ms_delta_dsr, between.dsr);
  edge(last.dcd, now.dcd, s & ms_delta_dcd, between.dcd);
  // A trailing edge of RI: it was on in between.
  edge(last.ri, now.ri, (s & ms_ri_trailing) && !now.ri, between.ri);
  if (hidden) return {between, now};
  return {now};
}

uint8_t rfc2217_rx_errors(uint8_t ls) {
  return uint8_t(((ls & ls_overrun) ? pc::rx_overrun : 0) | ((ls & ls_parity) ? pc::rx_parity_error : 0) |
                 ((ls & ls_framing) ? pc::rx_framing_error : 0) | ((ls & ls_break) ? pc::rx_break : 0));
}

}  // namespace host
