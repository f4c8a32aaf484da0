// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/display_writer.h"

#include <algorithm>
#include <cstring>

#include "pc/cp866.h"

namespace host {
namespace {

constexpr int rows = pc::screen_rows, cols = pc::screen_cols;

// The UTF-8 bytes that show each code page 866 byte.
constexpr const auto& glyphs = pc::cp866_utf8;

void append_number(std::string& out, int n) {
  char buf[12];
  char* start = buf + sizeof buf;
  do {
    *--start = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  out.append(start, size_t(buf + sizeof buf - start));
}

void append_param(std::string& out, bool& first, int n) {
  if (!first) out += ';';
  first = false;
  append_number(out, n);
}

// A pen's colour in the terminal's terms: base is 30 for a foreground, 40 for a background.
void append_colour(std::string& out, bool& first, int base, uint8_t ansi, colour_depth depth) {
  constexpr int extended = 8, by_index = 5, by_rgb = 2;  // 38;5;N and 38;2;R;G;B
  constexpr int bright_base_shift = 60;                   // 90-97 and 100-107
  switch (depth) {
    case colour_depth::none:
      return;
    case colour_depth::eight:
    case colour_depth::sixteen:
      if (ansi < ansi_bright_offset)
        append_param(out, first, base + ansi);
      else
        append_param(out, first, base + bright_base_shift + ansi - ansi_bright_offset);
      return;
    case colour_depth::palette256:
      append_param(out, first, base + extended);
      append_param(out, first, by_index);
      append_param(out, first, palette256_of_ansi.index[ansi]);
      return;
    case colour_depth::direct: {
      rgb c = vga_rgb_of_ansi[ansi];
      append_param(out, first, base + extended);
      append_param(out, first, by_rgb);
      append_param(out, first, c.r);
      append_param(out, first, c.g);
      append_param(out, first, c.b);
      return;
    }
  }
}

constexpr int sgr_fg = 30, sgr_bg = 40;

// The renditions a pen switches, with their codes on and off.
struct rendition {
  bool pen::*on;
  int code_on, code_off;
};
constexpr rendition renditions[] = {
    {&pen::bold, 1, 22},
    {&pen::blink, 5, 25},
    {&pen::underline, 4, 24},
    {&pen::reverse, 7, 27},
};

static_assert(std::ranges::all_of(glyphs, [](const pc::utf8_glyph& g) { return g.length >= 1; }),
              "a skipped run is costed at a byte a cell at least");

constexpr std::string_view sgr_reset_and_clear = "\x1b[0m\x1b[2J";
constexpr std::string_view cursor_show = "\x1b[?25h";
constexpr std::string_view cursor_hide = "\x1b[?25l";

}  // namespace

display_writer::display_writer(colour_depth depth) : depth_(depth) {
  for (int mono = 0; mono < 2; ++mono)
    for (int attr = 0; attr < 256; ++attr) pens_[mono][attr] = pen_of_attr(uint8_t(attr), mono == 1, depth);
}

bool display_writer::up_to_date(const pc::cell* cells, const pc::cursor_state& cursor, bool mono) const {
  if (!valid_ || mono != mono_) return false;
  if (std::memcmp(cells, shown_.data(), sizeof(pc::cell) * shown_.size()) != 0) return false;
  if (cursor_visible_ != int(cursor.visible())) return false;
  return !cursor.visible() || (row_ == cursor.row && col_ == cursor.col);
}

void display_writer::move_to(int row, int col, std::string& out) const {
  if (row_ == row && col_ >= 0) {
    if (col == col_) return;
    if (col == 0) {
      out += '\r';
    } else if (col > col_) {
      out += "\x1b[";
      if (col - col_ > 1) append_number(out, col - col_);
      out += 'C';
    } else {
      out += "\x1b[";
      append_number(out, col + 1);
      out += 'G';
    }
    return;
  }
  // The terminal has at least 25 rows, so a line feed above the last row never scrolls.
  if (row_ >= 0 && row == row_ + 1 && col == 0) {
    out += "\r\n";
    return;
  }
  out += "\x1b[";
  if (row > 0 || col > 0) append_number(out, row + 1);
  if (col > 0) {
    out += ';';
    append_number(out, col + 1);
  }
  out += 'H';
}

void display_writer::set_pen(const pen& p, std::string& out) {
  if (pen_known_ && p == pen_) return;
  bool anything_off = false;
  for (const auto& r : renditions) anything_off = anything_off || (pen_.*r.on && !(p.*r.on));
  // Terminals without colours are the old ones that may know SGR 0 alone for switching off.
  bool from_scratch = !pen_known_ || (depth_ == colour_depth::none && anything_off);
  const size_t start = out.size();
  out += "\x1b[";
  bool first = true;
  if (from_scratch) {
    append_param(out, first, 0);
    append_colour(out, first, sgr_fg, p.fg, depth_);
    append_colour(out, first, sgr_bg, p.bg, depth_);
    for (const auto& r : renditions)
      if (p.*r.on) append_param(out, first, r.code_on);
  } else {
    for (const auto& r : renditions)
      if (p.*r.on != pen_.*r.on) append_param(out, first, p.*r.on ? r.code_on : r.code_off);
    if (p.fg != pen_.fg) append_colour(out, first, sgr_fg, p.fg, depth_);
    if (p.bg != pen_.bg) append_colour(out, first, sgr_bg, p.bg, depth_);
  }
  if (first)
    out.resize(start);  // a change the terminal does not see (a hidden cell without colours)
  else
    out += 'm';
  pen_ = p;
  pen_known_ = true;
}

void display_writer::put(int row, int col, const pc::cell& c, std::string& out) {
  if (row_ != row || col_ != col) move_to(row, col, out);
  const pen& p = pens_[mono_now_][c.attr];
  set_pen(p, out);
  out += p.hidden ? std::string_view(" ") : glyphs[c.ch].view();
  row_ = row;
  col_ = col + 1;
  // At the right margin the terminal's cursor stays put or wraps, depending on the terminal.
  if (col_ >= cols) row_ = col_ = -1;
}

// Whether writing cells [from, to) of a row from the current pen takes more bytes than limit.
// Every glyph takes a byte at least, so a run longer than the limit is decided uncounted.
bool display_writer::run_costs_more(const pc::cell* cells, int from, int to, size_t limit) const {
  if (size_t(to - from) > limit) return true;
  size_t cost = 0;
  const pen* p = &pen_;
  bool known = pen_known_;
  for (int x = from; x < to; ++x) {
    const pen& want = pens_[mono_now_][cells[x].attr];
    if (!known || want != *p) cost += 8;  // a typical pen change; exactness does not pay here
    p = &want;
    known = true;
    cost += glyphs[cells[x].ch].length;
    if (cost > limit) return true;
  }
  return false;
}

void display_writer::render(const pc::cell* cells, const pc::cursor_state& cursor, bool mono, std::string& out) {
  bool full = !valid_ || mono != mono_;
  mono_now_ = mono;
  if (full) {
    out += sgr_reset_and_clear;
    pen_known_ = false;
    row_ = col_ = -1;
  }
  for (int row = 0; row < rows; ++row) {
    const pc::cell* src = cells + row * cols;
    pc::cell* dst = shown_.data() + row * cols;
    int first = 0, last = cols - 1;
    if (!full) {
      if (std::memcmp(src, dst, sizeof(pc::cell) * cols) == 0) continue;
      while (src[first] == dst[first]) ++first;
      while (src[last] == dst[last]) --last;
    }
    for (int x = first; x <= last;) {
      if (!full && src[x] == dst[x]) {
        int gap_end = x;
        while (src[gap_end] == dst[gap_end]) ++gap_end;  // stops at last at the latest
        // Skipped when the terminal's cursor is elsewhere anyway, or when moving over the run
        // is shorter than writing it.
        if (row_ != row || col_ != x) {
          x = gap_end;
          continue;
        }
        move_.clear();
        move_to(row, gap_end, move_);
        if (run_costs_more(src, x, gap_end, move_.size())) {
          x = gap_end;
          continue;
        }
      }
      put(row, x, src[x], out);
      ++x;
    }
    std::memcpy(dst + first, src + first, sizeof(pc::cell) * size_t(last - first + 1));
  }
  valid_ = true;
  mono_ = mono;

  bool visible = cursor.visible();
  if (visible) {
    int r = std::min(std::max(cursor.row, 0), rows - 1), c = std::min(std::max(cursor.col, 0), cols - 1);
    if (row_ != r || col_ != c) move_to(r, c, out);
    row_ = r;
    col_ = c;
    if (cursor_visible_ != 1) out += cursor_show;
  } else {
    if (cursor_visible_ != 0) out += cursor_hide;
    // A hidden cursor waits at the top left: a terminal that shrinks keeps its cursor's row in
    // view, and xterm does so by moving the rows above into the user's scrollback, where they
    // would stay if the program ended before the terminal grew again.
    if (row_ != 0 || col_ != 0) {
      move_to(0, 0, out);
      row_ = col_ = 0;
    }
  }
  cursor_visible_ = visible;
}

}  // namespace host
