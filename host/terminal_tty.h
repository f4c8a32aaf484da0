// SPDX-License-Identifier: GPL-2.0-or-later
// The user's terminal as a tty: its capabilities, the sequences that take it and give it back,
// raw mode, its size and whole writes.
//
// Principles of operation. What a terminal can do comes from terminfo for $TERM: cursor
// addressing (without it there is no screen to draw, and the program refuses to start), its
// colours (direct colour also from $COLORTERM, as terminals announce it; an xterm type with
// fewer than 256 is marked to be asked, see terminal_query.h), and its alternate screen. Requests that terminfo does not describe (kitty's keyboard protocol, xterm's
// modifyOtherKeys and its Alt-sends-Escape modes) go only to terminal types known to take them
// or to ignore them. The entering and leaving sequences are built once, so that any way out,
// a signal handler's included, writes the same bytes.

#include <termios.h>

#include <string>
#include <string_view>

#include "host/display_pen.h"

namespace host {

struct terminal_caps {
  // Why the terminal cannot show the page (one line); empty when it can.
  std::string refusal;
  colour_depth depth = colour_depth::none;
  // Entering and leaving the alternate screen; empty when the terminal has none.
  std::string enter_screen, leave_screen;
  // kitty's keyboard protocol and xterm's modifyOtherKeys (Esc, Alt and Ctrl keys told apart).
  bool keyboard_modes = false;
  // xterm's metaSendsEscape and altSendsEscape, saved and set, so that Alt is an ESC prefix on
  // every keyboard layout.
  bool meta_modes = false;
  // An xterm by its type whose terminfo entry says fewer than 256 colours (TERM=xterm says 8):
  // xterm has had 256 for decades and direct colour for years, so the terminal itself is asked.
  bool ask_colours = false;
};

// What terminfo says about the terminal type term (null: $TERM) on fd, with colorterm the
// value of $COLORTERM (null when unset).
terminal_caps terminal_capabilities(int fd, const char* term, const char* colorterm);

// The bytes that take the terminal for the page: its alternate screen (or, without one, the
// user's lines scrolled up out of the way of a terminal of rows rows), no autowrap, and the
// key and Alt modes the terminal takes.
std::string terminal_entering_sequence(const terminal_caps& caps, int rows);
// The bytes that give it back: every mode as it was, the pen reset and the cursor shown, and
// the user's screen (without an alternate screen, the page left as drawn with the cursor on
// the line below it).
std::string terminal_leaving_sequence(const terminal_caps& caps);

// Raw mode from the user's settings: no echo, no line editing, no signals from keys (Ctrl-C
// is a key), no flow control, no output processing, 8-bit bytes; a read returns at once.
termios terminal_raw_termios(const termios& original);

// The terminal's size; false when it cannot be told.
bool terminal_size(int fd, int& rows, int& cols);

// Whether both descriptors are the same terminal device.
bool same_terminal(int fd_a, int fd_b);

// Write every byte, riding out interruptions and a full output queue; false when the
// terminal has gone.
bool terminal_write_all(int fd, std::string_view bytes);

}  // namespace host
