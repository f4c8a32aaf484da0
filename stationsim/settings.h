// SPDX-License-Identifier: GPL-2.0-or-later
// The station's settings and the parameter report that describes them.
//
// The report is one line per parameter: the keyword, a run of dots, ':' and the value, lines
// ending in CR LF. The console finds a keyword anywhere in a line (the first of its list that
// occurs), so no value text may contain a keyword, and state words are the English words it
// translates (ON, OFF, SEARCHING, DIALING, BASE, REMOTE, ENABLE, DISABLE, OPEN, ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stationsim {

constexpr int channel_slots = 16;
constexpr int password_length = 6;

constexpr int level_max = 255;       // transmit, detect and gain levels: 0..255
constexpr int number_max = 999;      // the ИВ and АОН numbers: three digits
constexpr int channel_min = 1;       // the current channel
constexpr int channel_max = 641;     // also the largest value of a channel slot (0 is empty)

enum class call_state { searching, dialing };

struct settings {
  std::string model = "RS-100";
  bool remote = false;  // MODE: BASE or REMOTE
  bool aon = false;
  bool sender = true;
  int synth_receive = 1450, synth_transmit = 1620;
  int freq_marker = 2100, freq_disconnect = 425, freq_occupy = 1750;
  int level_transmit = 128, level_detect = 64, level_gain = 100;
  int iv_number = 12;    // PHONE NUMBER
  int aon_number = 345;  // the number given for АОН (CALLER NUMBER)
  std::string serial_number = "004217";
  std::string lock_code = "0000";
  bool access = true;
  std::string password;  // six code page 866 bytes
  int current_channel = 100;
  std::array<int, channel_slots> channels = {92, 94, 96, 98, 100, 102, 104, 106};
  bool operator==(const settings&) const = default;
};

// The report text without its framing: lines joined by CR LF, no CR LF after the last.
std::string report_text(const settings& s, bool locked, call_state call);

}  // namespace stationsim
