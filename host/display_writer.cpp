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
  int len = 0;
  do {
    buf[len++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

void append_param(std::string& out, bool& first, int n) {
  if (!first) out += ';';
  first = false;
  append_number(out, n);
}

int fg_code(uint8_t fg) { return fg < ansi_bright_offset ? 30 + fg : 90 + fg - ansi_bright_offset; }
int bg_code(uint8_t bg) { return 40 + bg; }

constexpr std::string_view sgr_reset_and_clear = "\x1b[0m\x1b[2J";
constexpr std::string_view cursor_show = "\x1b[?25h";
constexpr std::string_view cursor_hide = "\x1b[?25l";

}  // namespace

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
  out += "\x1b[";
  bool first = true;
  if (!pen_known_) {
    append_param(out, first, 0);
    append_param(out, first, fg_code(p.fg));
    append_param(out, first, bg_code(p.bg));
    if (p.bold) append_param(out, first, 1);
    if (p.blink) append_param(out, first, 5);
    if (p.underline) append_param(out, first, 4);
  } else {
    if (p.bold != pen_.bold) append_param(out, first, p.bold ? 1 : 22);
    if (p.blink != pen_.blink) append_param(out, first, p.blink ? 5 : 25);
    if (p.underline != pen_.underline) append_param(out, first, p.underline ? 4 : 24);
    if (p.fg != pen_.fg) append_param(out, first, fg_code(p.fg));
    if (p.bg != pen_.bg) append_param(out, first, bg_code(p.bg));
  }
  out += 'm';
  pen_ = p;
  pen_known_ = true;
}

void display_writer::put(int row, int col, const pc::cell& c, std::string& out) {
  if (row_ != row || col_ != col) move_to(row, col, out);
  set_pen(pen_of_attr(c.attr, mono_now_, depth_), out);
  out += glyphs[c.ch].view();
  row_ = row;
  col_ = col + 1;
  // At the right margin the terminal's cursor stays put or wraps, depending on the terminal.
  if (col_ >= cols) row_ = col_ = -1;
}

// Bytes it takes to write cells [from, to) of a row from the current pen.
size_t display_writer::run_cost(const pc::cell* cells, int from, int to, bool mono) const {
  size_t cost = 0;
  pen p = pen_;
  bool known = pen_known_;
  for (int x = from; x < to; ++x) {
    pen want = pen_of_attr(cells[x].attr, mono, depth_);
    if (!known || want != p) cost += 8;  // a typical pen change; exactness does not pay here
    p = want;
    known = true;
    cost += glyphs[cells[x].ch].length;
  }
  return cost;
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
      while (first < cols && src[first] == dst[first]) ++first;
      if (first == cols) continue;
      while (src[last] == dst[last]) --last;
    }
    for (int x = first; x <= last;) {
      if (!full && src[x] == dst[x]) {
        int gap_end = x;
        while (src[gap_end] == dst[gap_end]) ++gap_end;  // stops at last at the latest
        std::string move;
        move_to(row, gap_end, move);
        if (row_ != row || col_ != x || move.size() < run_cost(src, x, gap_end, mono)) {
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
  } else if (cursor_visible_ != 0) {
    out += cursor_hide;
  }
  cursor_visible_ = visible;
}

}  // namespace host
