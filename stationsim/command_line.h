// SPDX-License-Identifier: GPL-2.0-or-later
// stationsim's command line: the program's own options, every station option as --key value,
// and the line to serve (--pty or a device).
//
// Parsing is strict and its messages are the program's own ("unknown option '--x'", "--log
// needs a value (FILE)"); it changes nothing but what it returns, so it can be fuzzed. It uses
// getopt_long, started afresh at each call.
#pragma once

#include <string>

#include "stationsim/config.h"

namespace stationsim {

struct serve_options {
  bool pty = false;
  std::string device;  // when not pty
  std::string log_path;
  station_config station;
};

struct command_line {
  enum class action { serve, help, version, misuse };
  action what = action::serve;
  std::string error;  // what is wrong, for misuse
  serve_options options;
};

// argv as main has it (getopt_long may reorder it).
command_line parse_command_line(int argc, char** argv);

}  // namespace stationsim
