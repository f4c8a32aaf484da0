// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of one station's run.
//
//   stationctl [--line MAPPING | --line-file FILE] [--password-file FILE] [--audit FILE] [--progress-fd N] [--json]
//              report | save FILE | apply FILE [--dry-run] | set KEY=VALUE...
//   stationctl --stations FILE [-j N] [the same options but --line and --progress-fd] COMMAND
//
// One table of options serves one station and a fleet of them. Options may stand anywhere;
// the first word that is not an option is the command.
#pragma once

#include <string>
#include <vector>

namespace stationctl {

enum class command_kind { report, save, apply, set };

struct invocation {
  std::string line;           // COM1's mapping; empty: the COM variables as they are
  std::string line_file;      // where to read it from instead (read_line_file)
  std::string password_file;  // empty: STATION_PASSWORD or the terminal
  std::string audit_file;     // empty: the default audit trail
  int progress_fd = -1;
  std::string stations_file;  // the fleet's stations; empty: one station
  size_t jobs = 0;            // the fleet's stations at once; 0: all of them
  bool json = false, dry_run = false, help = false, version = false, list = false;
  bool status_line = false;  // draw progress on standard error (set by main when it is a terminal)
  command_kind command = command_kind::report;
  std::string file;                      // save, apply
  std::vector<std::string> assignments;  // set
};

// False with a message in error when the command line is not one of the forms above. The
// options are read to the end even then, so that json and stations_file say what was asked.
bool parse_command_line(int argc, char** argv, invocation& out, std::string& error);

// The text of --help.
const char* usage_text();

}  // namespace stationctl
