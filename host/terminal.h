// SPDX-License-Identifier: GPL-2.0-or-later
// The user's terminal as the PC's screen and keyboard.
//
// Principles of operation. terminal_open takes the terminal's capabilities from terminfo
// (refusing one that cannot address its cursor), puts it in raw mode on its alternate screen
// with the modes that make its keys tellable apart, asks an xterm whose terminfo entry says
// fewer than 256 colours for its own (within 100 ms, when standard input and output are that
// one terminal; keys typed meanwhile are kept), and attaches a device to the machine that,
// at idle points, renders what changed on the 80x25 text page (at most 60 times a second, and
// always before the machine blocks) and turns the terminal's input into BIOS key codes in the
// keyboard buffer. terminal_close puts the user's screen and modes back; it is safe to call
// more than once and from the clean-up.
#pragma once

#include <string>

namespace host {

// false, with a reason, when there is no usable terminal (standard input or output not a tty).
bool terminal_open(std::string& error);
void terminal_close();
// false when standard output is a terminal that shows no colours: the machine for it is given
// the monochrome adapter, so the programs choose their monochrome attributes, as on such a PC.
bool terminal_shows_colours();
bool terminal_active();
// A stop: the user's screen and modes back as terminal_close gives them, the session kept.
void terminal_suspend();
// After a continue (stopped by terminal_suspend or from outside): raw mode, the program's screen
// and keyboard modes again, and everything redrawn.
void terminal_resume();
// The descriptor the screen is rendered to, or -1.
int terminal_fd();

}  // namespace host
