// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's error code: why the last operation that failed did so.
#pragma once

namespace winkit {

enum : int {
  error_none = 0,
  error_escape = 1,        // the user ended a menu, form or prompt with Esc (Escape handling on)
  error_no_memory = 2,     // no far memory for a window's cells
  error_bad_argument = 3,  // a rectangle off the screen, a position outside the window, a text too wide
  error_no_window = 4,     // no active window, or no open window with that handle
};

// The code of the last failure; operations that succeed leave it as it was.
int last_error();

}  // namespace winkit
