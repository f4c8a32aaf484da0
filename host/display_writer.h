// SPDX-License-Identifier: GPL-2.0-or-later
// The text page as terminal output: only the difference from what the terminal shows.
//
// Principles of operation. The writer keeps the page as it last sent it. A render compares the
// video memory with it row by row; on each row only the damaged range, from the first to the
// last changed cell, is written, and inside it a run of unchanged cells is skipped with a
// cursor move when the move is shorter than the run. SGR codes go out only where the pen
// changes and cursor moves only where the next cell does not follow on. Code page 866 bytes are
// written as UTF-8 with the PC glyphs of the control codes. The page sits at the top left of
// the terminal, which the caller guarantees to be at least 80x25, with autowrap off. A hidden
// cursor is left at the top left, out of the way of a terminal that shrinks. The writer
// touches no file: the caller writes the bytes, so tests can drive it without a tty.
#pragma once

#include <array>
#include <string>

#include "host/display_pen.h"
#include "pc/screen.h"

namespace host {

class display_writer {
 public:
  explicit display_writer(colour_depth depth);

  // Forget what the terminal shows; the next render clears it and draws every cell.
  void invalidate() {
    valid_ = false;
    cursor_visible_ = -1;
  }
  // Whether the terminal already shows these cells and this cursor.
  bool up_to_date(const pc::cell* cells, const pc::cursor_state& cursor, bool mono) const;
  // Append to out the bytes that make the terminal show cells and cursor.
  void render(const pc::cell* cells, const pc::cursor_state& cursor, bool mono, std::string& out);

 private:
  void put(int row, int col, const pc::cell& c, std::string& out);
  void move_to(int row, int col, std::string& out) const;
  void set_pen(const pen& p, std::string& out);
  bool run_costs_more(const pc::cell* cells, int from, int to, size_t limit) const;

  colour_depth depth_;
  std::array<std::array<pen, 256>, 2> pens_;  // by attribute, for colour [0] and monochrome [1]
  std::string move_;                          // a cursor move being costed
  std::array<pc::cell, pc::screen_rows * pc::screen_cols> shown_{};
  bool valid_ = false;
  bool mono_ = false;
  bool mono_now_ = false;  // the mode of the render in progress
  pen pen_;
  bool pen_known_ = false;
  int row_ = -1, col_ = -1;  // the terminal's cursor; row -1 when not known
  int cursor_visible_ = -1;  // 1 shown, 0 hidden, -1 not known
};

}  // namespace host
