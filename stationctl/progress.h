// SPDX-License-Identifier: GPL-2.0-or-later
// Progress while the program works: a connection and each command take tens of seconds, and a
// program silent for that long looks hung.
//
// Each step is announced once: as a line "<step>\t<expected seconds>\n" on the progress
// descriptor when one was given (for a program that runs this one), and, when standard error
// is a terminal, as a status line there that a device on the machine redraws once a second
// with the port and the time elapsed against the expected time. Anything else written to
// standard error first clears that status line (progress_clear). A program that ends at once
// with the station perhaps unlocked says so on the progress descriptor with a last line
// "left unlocked" (no tab: it is not a step).
#pragma once

#include <string>

namespace stationctl {

// fd: the progress descriptor, or -1; on_terminal: whether to draw the status line on
// standard error; port: the port named in it. Attaches the redrawing device to the machine.
void progress_setup(int fd, bool on_terminal, const std::string& port);
// The port named on the status line from now on (the one a search found).
void progress_port(const std::string& port);
void progress_step(const std::string& step, int expected_seconds);
// Clears the status line, if one is drawn.
void progress_clear();
// The line "left unlocked" on the progress descriptor.
void progress_left_unlocked();
constexpr const char* progress_unlocked_line = "left unlocked";

}  // namespace stationctl
