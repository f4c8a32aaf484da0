// SPDX-License-Identifier: GPL-2.0-or-later
// The console's global state: set by the shell at start and shared by every part of the console.
#pragma once

#include <cstdint>

#include "pc/screen.h"

namespace stationcfg {

// Connection flags (0 or 1, 0 at start): a station answered and its line is open; the station
// accepted the password in this connection. Changed only by the connection and the password
// commands.
extern uint16_t link_up;
extern uint16_t unlocked;
// The COM port (1-4) being tried or in use; 0 when none.
extern uint16_t com_number;

// Base wait in milliseconds: the station link's short waits are multiples of it.
extern int16_t delay_unit;
// Line speed in baud for opening the station's line.
extern int32_t line_speed;

// Kit handles of the two permanent windows: screen rows 0-2 with the menu bar, and rows 3-24
// with the parameters.
extern int title_window;
extern int param_window;

// The DOS screen and cursor as they were at start, put back at exit.
struct screen_position {
  int row = 0, col = 0;
};
extern pc::cell* saved_screen;
extern screen_position saved_cursor;

}  // namespace stationcfg
