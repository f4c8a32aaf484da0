// SPDX-License-Identifier: GPL-2.0-or-later
// Building the emulated PC for a program's main, and the one clean-up on every way out.
//
// boot powers the machine on with the real clock, reads the COM mapping (COM1..COM4 from the
// environment, then the ports files: host/ports_file.h), attaches a UART with its wire at each mapped port's standard base and lists it
// in the BIOS data area, honours PC_TRACE and PC_VIDEO, opens the user's terminal, points DOS
// standard output at the screen when standard output is that terminal, and installs handlers
// for SIGTERM, SIGHUP, SIGINT and SIGQUIT. The handlers only note the signal; the machine
// notices it at its next safe point and runs the clean-up (every device and the terminal put
// back as they were) before the program dies of that signal.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/com_mapping.h"

namespace host {

struct boot_options {
  std::string program;      // name used in messages
  bool terminal = true;     // open the user's terminal
  sim_factory make_sim;     // serves COMn=sim[:options]; empty when the program has none
  // A program that must not be cut in the middle of a step (a line half sent to a station):
  // the first ending signal and a stop are only noted, and the program acts on them between
  // its steps (signals_caught, signals_stop_noted, signals_stop); a second ending signal ends
  // it at the next safe point, after last_words (may be empty) has said what that leaves.
  bool signals_between_steps = false;
  std::function<void(int sig)> last_words;
};

// Returns normally with the machine running; on a fatal start-up error prints one line to
// standard error and exits with status 1.
void boot(const boot_options& options);

// Why the mapped ports that could not be opened when the program touched them were not
// ("COM1=/dev/ttyUSB0: ..."), in the order met: for a program that says why it found nothing.
const std::vector<std::string>& boot_port_failures();

}  // namespace host
