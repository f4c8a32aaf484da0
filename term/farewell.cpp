// The messages on the screen as text for the user's own terminal, once the program's screen
// is gone.
#include "pc/cp866.h"
#include "pc/screen.h"
#include "term/state.h"

namespace term {

namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string screen_messages() {
  std::string rows[pc::screen_rows];
  int last = -1;
  for (int r = 0; r < pc::screen_rows; ++r) {
    int end = pc::screen_cols;
    while (end > 0 && (pc::video_cell(r, end - 1).ch == ' ' || pc::video_cell(r, end - 1).ch == 0)) --end;
    // Every byte as its PC glyph: control codes from the line can do nothing to the terminal.
    for (int c = 0; c < end; ++c) append_utf8(rows[r], pc::cp866_unicode[pc::video_cell(r, c).ch]);
    if (end > 0) last = r;
  }
  std::string out;
  for (int r = 0; r <= last; ++r) out += rows[r] + "\n";
  return out;
}

}  // namespace term
