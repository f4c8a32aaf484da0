// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/settings.h"

#include <string_view>

namespace stationsim {

namespace {

// Keyword plus dots fill this many columns; ':' follows, then the value.
constexpr size_t label_width = 21;

void add_line(std::string& out, std::string_view keyword, const std::string& value) {
  if (!out.empty()) out += "\r\n";
  out += keyword;
  out.append(label_width - keyword.size(), '.');
  out += ':';
  out += value;
}

std::string on_off(bool on) { return on ? "ON" : "OFF"; }

std::string channel_run(const settings& s, int first) {
  std::string out;
  for (int i = first; i < first + channel_slots / 2; ++i) {
    if (i > first) out += ' ';
    out += std::to_string(s.channels[size_t(i)]);
  }
  return out;
}

}  // namespace

std::string report_text(const settings& s, bool locked, call_state call) {
  using std::to_string;
  std::string out;
  add_line(out, "MODEL", s.model);
  add_line(out, "CONECTION", call == call_state::dialing ? "DIALING" : "SEARCHING");
  add_line(out, "MODE", s.remote ? "REMOTE" : "BASE");
  add_line(out, "AON", on_off(s.aon));
  add_line(out, "SENDER", on_off(s.sender));
  add_line(out, "SYNTHESIZES R&S", to_string(s.synth_receive) + " " + to_string(s.synth_transmit));
  add_line(out, "FREQ MARKER", to_string(s.freq_marker));
  add_line(out, "FREQ DISCONNECT", to_string(s.freq_disconnect));
  add_line(out, "FREQ OCCUPY", to_string(s.freq_occupy));
  add_line(out, "LEVEL TRANSMIT", to_string(s.level_transmit));
  add_line(out, "LEVEL DETECT", to_string(s.level_detect));
  add_line(out, "LEVEL GAIN", to_string(s.level_gain));
  add_line(out, "PHONE NUMBER", to_string(s.iv_number));
  // Not one of the console's keywords (it skips the line); shows what AT+E set.
  add_line(out, "CALLER NUMBER", to_string(s.aon_number));
  add_line(out, "SERIAL NUMBER", s.serial_number);
  add_line(out, "START UP LOCKED CODE", s.lock_code);
  add_line(out, "ACCESS", s.access ? "ENABLE" : "DISABLE");
  add_line(out, "PASSWORD", locked ? "LOCKED" : "OPEN");
  add_line(out, "CURRENT CHANEL", to_string(s.current_channel));
  add_line(out, "AVAILABLE CHANNELS", channel_run(s, 0));
  out += "\r\n" + channel_run(s, channel_slots / 2);
  return out;
}

}  // namespace stationsim
