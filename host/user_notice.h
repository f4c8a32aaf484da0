// SPDX-License-Identifier: GPL-2.0-or-later
// What a wire has to tell the user while a program runs (a setting the far end did not take,
// a line a raw connection cannot carry).
//
// Principles of operation. The program owns the screen, so a notice cannot be shown on it.
// Each notice goes into the port trace at once (when PC_TRACE is on); it goes to standard
// error at once when that is not the terminal the program is drawing on, and otherwise it is
// kept and printed once the user's terminal is back (notices_flush, from the clean-up that
// runs on every way out). The same text is told only once.
#pragma once

#include <string>
#include <vector>

namespace host {

void notice_user(const std::string& text);
// Prints the notices kept while the terminal was taken.
void notices_flush();
// Every notice told so far, in order.
const std::vector<std::string>& notices_told();

}  // namespace host
