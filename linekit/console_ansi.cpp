// SPDX-License-Identifier: GPL-2.0-or-later
// The console's byte interpreter: control characters and the ANSI X3.64 subset.
#include <algorithm>

#include "linekit/console.h"
#include "linekit/console_internal.h"
#include "linekit/console_sgr.h"
#include "pc/bios.h"

namespace linekit {

namespace {

using detail::cons;

constexpr uint8_t ch_bel = 0x07, ch_bs = 0x08, ch_tab = 0x09, ch_lf = 0x0A, ch_ff = 0x0C,
                  ch_cr = 0x0D, ch_esc = 0x1B;
constexpr int tab_width = 8;
constexpr uint32_t max_param_value = 0xFFFF;

// Parameter i of the sequence, or def when it is absent or 0 (0 means the default in ANSI).
int param_or(const escape_state& e, int i, int def) {
  int kept = std::min<int>(e.count, max_escape_params);
  return i < kept && e.params[i] != 0 ? e.params[i] : def;
}

int raw_param(const escape_state& e) { return e.count > 0 ? e.params[0] : 0; }

// A sequence the console does not know: its ESC and final character become glyphs.
void unrecognised(uint8_t final) {
  console.escape = escape_state{};
  detail::put_glyph(ch_esc);
  detail::put_glyph(final);
}

void control_or_glyph(uint8_t ch) {
  const auto& w = console.window;
  switch (ch) {
    case ch_cr:
      cons.col = w.left;
      cons.wrapped = false;
      return;
    case ch_lf:
      // Right after a last-column wrap the cursor is already at the start of the next line.
      if (!cons.wrapped) detail::line_down();
      cons.col = w.left;
      cons.wrapped = false;
      return;
    case ch_bs:
      if (cons.col > w.left) {
        --cons.col;
        detail::blank_cells(cons.row, cons.col, cons.col);
      }
      cons.wrapped = false;
      return;
    case ch_bel:
      pc::speaker_beep();
      return;
    case ch_tab:
      cons.col = std::min(w.left + ((cons.col - w.left) / tab_width + 1) * tab_width, w.right);
      cons.wrapped = false;
      return;
    case ch_ff:
      detail::clear_window();
      return;
    case ch_esc:
      console.escape = escape_state{};
      console.escape.stage = escape_stage::after_esc;
      return;
    default:
      detail::put_glyph(ch);
  }
}

void sequence_done() {
  console.escape = escape_state{};
  console.escape.stage = escape_stage::sequence_done;
}

void after_esc(uint8_t ch) {
  const auto& w = console.window;
  console.escape = escape_state{};
  switch (ch) {
    case '[':
      console.escape.stage = escape_stage::in_csi;
      return;
    case 'D':
      detail::line_down();
      cons.wrapped = false;
      break;
    case 'E':
      cons.col = w.left;
      detail::line_down();
      cons.wrapped = false;
      break;
    case 'M':
      detail::line_up();
      cons.wrapped = false;
      break;
    case '7':
      cons.saved_row = cons.row;
      cons.saved_col = cons.col;
      cons.saved_attr = console.attribute;
      break;
    case '8':
      detail::move_to(cons.saved_row, cons.saved_col);
      console.attribute = cons.saved_attr;
      break;
    default:
      unrecognised(ch);
      return;
  }
  sequence_done();
}

// Carries out a control sequence; false when the console does not know it.
bool csi_final(const escape_state& e, uint8_t ch) {
  const auto& w = console.window;
  int n = param_or(e, 0, 1);
  switch (ch) {
    case 'H':
    case 'f':
      detail::move_to(param_or(e, 0, 1) - 1, param_or(e, 1, 1) - 1);
      return true;
    case 'A': detail::move_to(cons.row - n, cons.col); return true;
    case 'B': detail::move_to(cons.row + n, cons.col); return true;
    case 'C': detail::move_to(cons.row, cons.col + n); return true;
    case 'D': detail::move_to(cons.row, cons.col - n); return true;
    case 's':
      cons.saved_row = cons.row;
      cons.saved_col = cons.col;
      return true;
    case 'u': detail::move_to(cons.saved_row, cons.saved_col); return true;
    case 'J':
      if (raw_param(e) == 2) {
        detail::clear_window();
        return true;
      }
      if (raw_param(e) != 0) return false;
      detail::blank_cells(cons.row, cons.col, w.right);
      for (int r = cons.row + 1; r <= w.bottom; ++r) detail::blank_cells(r, w.left, w.right);
      cons.wrapped = false;
      return true;
    case 'K':
      if (raw_param(e) != 0) return false;
      detail::blank_cells(cons.row, cons.col, w.right);
      cons.wrapped = false;
      return true;
    case 'm': {
      int kept = std::min<int>(e.count, max_escape_params);
      if (kept == 0) console.attribute = detail::sgr_apply(console.attribute, 0, cons.mono);
      for (int i = 0; i < kept; ++i) console.attribute = detail::sgr_apply(console.attribute, e.params[i], cons.mono);
      return true;
    }
    default:
      return false;
  }
}

void in_csi(uint8_t ch) {
  auto& e = console.escape;
  if (ch >= '0' && ch <= '9') {
    if (e.count == 0) e.count = 1;
    if (e.count <= max_escape_params) {
      uint16_t& p = e.params[e.count - 1];
      p = uint16_t(std::min<uint32_t>(uint32_t(p) * 10 + uint32_t(ch - '0'), max_param_value));
    }
    return;
  }
  if (ch == ';') {
    if (e.count == 0) e.count = 1;
    if (e.count <= max_escape_params) ++e.count;  // parameters past the eighth are ignored
    return;
  }
  const escape_state sequence = e;
  if (csi_final(sequence, ch))
    sequence_done();
  else
    unrecognised(ch);
}

void feed(uint8_t ch) {
  switch (console.escape.stage) {
    case escape_stage::idle: control_or_glyph(ch); return;
    case escape_stage::after_esc: after_esc(ch); return;
    case escape_stage::in_csi: in_csi(ch); return;
    case escape_stage::sequence_done:
      console.escape = escape_state{};
      control_or_glyph(ch);
      return;
  }
}

}  // namespace

void console_put(uint8_t ch) {
  detail::sanitize();
  feed(ch);
  detail::sync_cursor();
}

void console_write(std::string_view text) {
  detail::sanitize();
  for (char ch : text) feed(uint8_t(ch));
  detail::sync_cursor();
}

void console_put_at(int row, int col, uint8_t ch) {
  detail::sanitize();
  detail::move_to(row, col);
  feed(ch);
  detail::sync_cursor();
}

}  // namespace linekit
