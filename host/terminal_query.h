// SPDX-License-Identifier: GPL-2.0-or-later
// Asking an xterm how many colours it shows, when terminfo undersells it (TERM=xterm says 8).
//
// Principles of operation. xterm answers XTGETTCAP (DCS + q names ST, the names in hex) with
// DCS 1 + r name=value;... ST (names and values in hex), or DCS 0 + r ST for a name it does
// not know; "Co" is its number of colours and "RGB" the bits per primary of its direct colour
// (-1 when it has none). xterm as packaged may refuse termcap queries (allowTcapOps), so its
// version is asked too (XTVERSION, CSI > 0 q, answered DCS > | XTerm(patch) ST): 256 colours,
// and direct colour from patch 331. Last come primary device attributes (CSI c), which every
// terminal of the VT100 line answers, so one that knows neither question is done with at once;
// one that answers nothing costs the deadline. The terminal's answers are taken out of
// what it sends meanwhile; anything else (keys typed ahead) is handed back in order, for the
// keyboard.
#pragma once

#include <string>
#include <string_view>

#include "host/display_pen.h"

namespace host {

// The bytes that ask: XTGETTCAP for Co and RGB, XTVERSION, then primary device attributes.
std::string_view colour_query();

struct colour_answer {
  colour_depth depth = colour_depth::none;
  bool complete = false;     // the device attributes came back: nothing more is to come
  std::string other_input;   // what the terminal sent that is no answer, in order
};

// What the terminal sent in reply (so far), read for the colours it says it shows; known is
// what terminfo says, never lowered.
colour_answer read_colour_answer(std::string_view input, colour_depth known);

// Writes the query to out_fd and reads in_fd (a terminal in raw mode) until the device
// attributes come back or deadline_ms has passed.
colour_answer ask_colours(int in_fd, int out_fd, int deadline_ms, colour_depth known);

}  // namespace host
