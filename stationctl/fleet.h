// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl --stations FILE [-j N] COMMAND ...: one command on every station of a file.
//
// Each station is the single-station stationctl run again in a process of its own (the
// emulated PC is one machine per process): "--line MAPPING" from its line of the file (or,
// for a mapping that holds a secret, "--line-file" on fleet_line_fd, as the password is), its
// password file, "--progress-fd 3" for the live display, "--json" with the fleet's --json so
// that its own object goes into its JSON line, and the command (save DIR becomes save
// DIR/NAME.profile). The command line is a single station's with --stations, -j and --json
// taken out, read by the program's own parser, so a fleet takes what one station takes. At
// most N run at once, all of them by default; a station's failure never stops the others.
// The display is on standard error, the table (or with --json one JSON line per station) on
// standard output, and the exit status is 0 only when every station is done, otherwise the
// highest status of a single station. SIGINT, SIGTERM, SIGHUP or SIGQUIT stops every running
// station cleanly; the table then says which were done, which were interrupted and which were
// not started, and the fleet dies of the signal as a single station does.
#pragma once

#include <string>

namespace stationctl {

// The fleet from stationctl's own command line (argv as main got it, --stations in it).
int fleet_main(int argc, char** argv);

// The same with the single-station program named: fleet_main runs itself again.
int fleet_program(int argc, char** argv, const std::string& station_program);

}  // namespace stationctl
