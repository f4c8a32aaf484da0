// SPDX-License-Identifier: GPL-2.0-or-later
// The station's options, shared by the program (--key value) and the COMn=sim mapping
// (sim:key=value,...). Parsing is strict: an unknown key or a bad value is an error that says
// which and why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stationsim/config.h"

namespace stationsim {

// Apply one option; a flag (no-echo) takes no value, every other key needs one.
// Returns false with a message in error.
bool apply_option(station_config& config, std::string_view key, const std::string* value, std::string& error);

// Whether key names a flag (an option without a value).
bool option_is_flag(std::string_view key);

// "key=value,key=value,flag": every item through apply_option.
bool apply_option_list(station_config& config, std::string_view list, std::string& error);

// Every station option: its key, whether it is a flag, the name of its value ("" for a flag).
struct option_name {
  std::string_view key;
  bool flag;
  std::string_view value_name;
};
std::vector<option_name> option_names();

// One line per option for the help text: "  --key VALUE   what it does".
std::string options_help();

// A password given as UTF-8 text: one to six code page 866 characters, filled with blanks to
// six as the console's password field fills it. Returns false with a message in error.
bool password_from_utf8(std::string_view utf8, std::string& cp866, std::string& error);

}  // namespace stationsim
