// SPDX-License-Identifier: GPL-2.0-or-later
// The prompt box: geometry, the frame, and the key rules of the answer.
#include "term/prompt_box.h"

#include "linekit/console.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/screen.h"
#include "term/state.h"

namespace term {

namespace {

constexpr int box_height = 5;
constexpr int box_margin = 6;  // frame, blanks and the gap between text and answer
constexpr size_t save_extra = 16;
constexpr size_t save_bytes_per_column = 10;

constexpr uint8_t frame_top_left = 0xC9;      // ╔
constexpr uint8_t frame_horizontal = 0xCD;    // ═
constexpr uint8_t frame_top_right = 0xBB;     // ╗
constexpr uint8_t frame_vertical = 0xBA;      // ║
constexpr uint8_t frame_bottom_left = 0xC8;   // ╚
constexpr uint8_t frame_bottom_right = 0xBC;  // ╝

constexpr uint8_t ch_bel = 0x07, ch_bs = 0x08, ch_cr = 0x0D, ch_esc = 0x1B;
constexpr uint8_t first_printable = 0x20, last_printable = 0x7E;

void draw_frame(const prompt_geometry& g) {
  const int inner = g.width - 2;
  const int right = g.left + g.width - 1;
  const int bottom = g.top + box_height - 1;
  for (int r = g.top + 1; r < bottom; ++r)
    linekit::screen_fill(r, g.left + 1, ' ', attr_input, inner, linekit::fill_horizontal);
  // The corners go through the console, in its attribute (attr_frame); the rest straight on.
  linekit::console_put_at(g.top, g.left, frame_top_left);
  linekit::screen_fill(g.top, g.left + 1, frame_horizontal, attr_frame, inner, linekit::fill_horizontal);
  linekit::console_put_at(g.top, right, frame_top_right);
  linekit::screen_fill(g.top + 1, g.left, frame_vertical, attr_frame, box_height - 2, linekit::fill_vertical);
  linekit::console_put_at(bottom, g.left, frame_bottom_left);
  linekit::screen_fill(bottom, g.left + 1, frame_horizontal, attr_frame, inner, linekit::fill_horizontal);
  linekit::console_put_at(bottom, right, frame_bottom_right);
  linekit::screen_fill(g.top + 1, right, frame_vertical, attr_frame, box_height - 2, linekit::fill_vertical);
}

// The text in attr_alert; a BEL in it sounds the bell instead of taking a glyph.
void print_text(int row, int col, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && uint8_t(text[i]) != ch_bel) continue;
    linekit::screen_print(row, col + int(start), attr_alert, text.substr(start, i - start));
    if (i < text.size()) linekit::console_put(ch_bel);
    start = i + 1;
  }
}

// Reads keys until Enter or Esc; true when Esc ended the input.
bool read_answer(char* answer, int max) {
  int length = 0;
  for (;;) {
    answer[length] = '\0';
    uint8_t ch = uint8_t(pc::bios_read_key() & 0xFF);
    if (ch == ch_cr) return false;
    if (ch == ch_esc) return true;
    if (ch == ch_bs) {
      if (length > 0) {
        --length;
        linekit::console_put(ch_bs);
      }
    } else if (ch >= first_printable && ch <= last_printable && length < max) {
      linekit::console_put(ch);
      answer[length++] = char(ch);
    } else {
      linekit::console_put(ch_bel);
    }
  }
}

}  // namespace

prompt_geometry prompt_box_geometry(std::string_view text, int max) {
  const int length = int(text.size());
  prompt_geometry g{};
  g.width = length + max + box_margin;
  g.top = (linekit::console.window.bottom - box_height) / 2;
  g.left = (pc::screen_cols - g.width) / 2;
  g.text_col = g.left + 3;
  g.answer_col = g.left + length + 4;
  return g;
}

int prompt_box(char* answer, std::string_view text, int max) {
  answer[0] = '\0';
  if (max < 0) max = 0;
  const linekit::escape_state escape = linekit::console.escape;
  const uint8_t attribute = linekit::console.attribute;
  const prompt_geometry g = prompt_box_geometry(text, max);

  auto* area = static_cast<uint8_t*>(pc::far_alloc(size_t(g.width) * save_bytes_per_column + save_extra));
  if (!area) return prompt_esc;  // nothing can be put back, so nothing is shown: as if Esc
  linekit::console.escape = linekit::escape_state{};
  linekit::console.attribute = attr_frame;
  linekit::screen_save(g.top, g.left, box_height, g.width, area);

  draw_frame(g);
  print_text(g.top + 2, g.text_col, text);
  linekit::console_goto(g.top + 2, g.answer_col);
  linekit::console.attribute = attr_input;

  const bool escaped = read_answer(answer, max);

  linekit::screen_restore(area);
  pc::far_free(area);
  linekit::console.escape = escape;
  linekit::console.attribute = attribute;
  if (escaped) return prompt_esc;
  return answer[0] == '\0' ? prompt_empty : prompt_typed;
}

}  // namespace term
