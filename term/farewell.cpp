// SPDX-License-Identifier: GPL-2.0-or-later
// What the user must still read once the program's screen is gone: the messages on the screen
// as text, and why the log was turned off.
#include "pc/cp866.h"
#include "pc/screen.h"
#include "term/state.h"

namespace term {

std::string log_farewell() {
  std::string why = log_take_failure();
  return why.empty() ? why : "term: " + why + "; logging was turned off\n";
}

std::string screen_messages() {
  std::string rows[pc::screen_rows];
  int last = -1;
  for (int r = 0; r < pc::screen_rows; ++r) {
    int end = pc::screen_cols;
    while (end > 0 && (pc::video_cell(r, end - 1).ch == ' ' || pc::video_cell(r, end - 1).ch == 0)) --end;
    // Every byte as its PC glyph: control codes from the line can do nothing to the terminal.
    for (int c = 0; c < end; ++c) rows[r] += pc::cp866_utf8[pc::video_cell(r, c).ch].view();
    if (end > 0) last = r;
  }
  std::string out;
  for (int r = 0; r <= last; ++r) out += rows[r] + "\n";
  return out;
}

}  // namespace term
