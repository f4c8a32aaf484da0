// SPDX-License-Identifier: GPL-2.0-or-later
// The console against any bytes the line can bring: it must never crash, never write outside
// its window, and always keep its cursor inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "linekit/console.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/screen.h"

namespace {

constexpr uint8_t outside_glyph = 0xFE;
constexpr uint8_t outside_attr = 0x5A;

void fail(const char* what) {
  __builtin_trap();
  (void)what;
}

bool inside(const linekit::console_window& w, int row, int col) {
  return row >= w.top && row <= w.bottom && col >= w.left && col <= w.right;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool powered = false;
  if (size < 4) return 0;
  if (!powered) {
    pc::machine_config config;
    config.clock = pc::clock_kind::virtual_clock;
    config.calendar_start_s = 0;
    pc::power_on(config);
    powered = true;
  }
  // Colour or monochrome, as the BIOS reports it.
  pc::set_bda_byte(pc::bda_video_mode, (data[0] & 1) ? 7 : 3);
  linekit::console = linekit::console_state{};
  linekit::console_start();

  // The first bytes choose a window (as term and its help screen set them) and the scroll mode.
  linekit::console_window w;
  w.top = data[1] % 25;
  w.bottom = w.top + (data[2] % (25 - w.top));
  w.left = (data[3] * 7) % 80;
  w.right = w.left + (data[3] % (80 - w.left));
  linekit::console.window = w;
  linekit::console.scroll = (data[0] & 2) ? linekit::wrap_to_top : linekit::scroll_up_at_bottom;
  linekit::console.attribute = uint8_t(data[0] >> 2);
  pc::cell* video = pc::video_memory();
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c)
      if (!inside(w, r, c)) video[r * pc::screen_cols + c] = pc::cell{outside_glyph, outside_attr};
  linekit::console_clear();

  // The rest goes through in pieces of varying length, so sequences are split across calls.
  size_t i = 4;
  while (i < size) {
    size_t n = 1 + data[i] % 32;
    if (i + 1 + n > size) n = size - i - 1;
    if (data[i] & 0x80 && n >= 2) {
      linekit::console_put_at(data[i + 1] % 40 - 5, data[i + 2 < size ? i + 2 : i + 1] % 100 - 10, data[i + 1]);
    } else {
      linekit::console_write(std::string_view(reinterpret_cast<const char*>(data + i + 1), n));
    }
    i += 1 + n;
    if (!inside(w, linekit::console_row(), linekit::console_col())) fail("cursor outside the window");
    pc::cursor_state cur = pc::cursor();
    if (cur.row != linekit::console_row() || cur.col != linekit::console_col()) fail("BIOS cursor out of step");
    if (linekit::console.window != w) fail("window changed");
  }
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c)
      if (!inside(w, r, c) && !(video[r * pc::screen_cols + c] == pc::cell{outside_glyph, outside_attr}))
        fail("a cell outside the window was written");
  return 0;
}
