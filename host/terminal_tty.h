// The user's terminal as a tty: its capabilities, raw mode, its size and whole writes.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "host/display_pen.h"

namespace host {

struct terminal_caps {
  colour_depth depth = colour_depth::eight;
  // Entering and leaving the alternate screen; empty when the terminal has none.
  std::string enter_screen, leave_screen;
};

// What terminfo says about $TERM on fd; xterm's alternate screen and 8 colours when it knows
// nothing about the terminal.
terminal_caps terminal_capabilities(int fd);

// Raw mode from the user's settings: no echo, no line editing, no signals from keys (Ctrl-C
// is a key), no flow control, no output processing, 8-bit bytes; a read returns at once.
termios terminal_raw_termios(const termios& original);

// The terminal's size; false when it cannot be told.
bool terminal_size(int fd, int& rows, int& cols);

// Write every byte, riding out interruptions and a full output queue; false when the
// terminal has gone.
bool terminal_write_all(int fd, std::string_view bytes);

}  // namespace host
