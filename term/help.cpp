// SPDX-License-Identifier: GPL-2.0-or-later
// The F1 help: a 62-column window drawn through the console over the terminal, until a key.
#include "linekit/console.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "term/key_table.h"
#include "term/state.h"
#include "term/texts.h"

namespace term {

namespace {

constexpr linekit::console_window help_window = {3, 9, 17, 70};
constexpr int help_height = help_window.bottom - help_window.top + 1;
constexpr int help_width = help_window.right - help_window.left + 1;
constexpr size_t help_save_bytes = 1876;
static_assert(help_save_bytes >= linekit::screen_save_size(help_height, help_width));

}  // namespace

uint16_t show_help() {
  const linekit::escape_state escape = linekit::console.escape;
  linekit::console.escape = linekit::escape_state{};

  // Without a save area the help goes into the terminal window as it stands and stays there.
  auto* area = static_cast<uint8_t*>(pc::far_alloc(help_save_bytes));
  if (area) {
    linekit::screen_save(help_window.top, help_window.left, help_height, help_width, area);
    linekit::console.window = help_window;
    linekit::console_clear();
    // Text that reaches the bottom goes on at the top: the help window never scrolls.
    linekit::console.scroll = linekit::wrap_to_top;
  }
  for (std::string_view line : texts::help_lines) linekit::console_write(line);
  // The help reads no typing, so it shows no cursor, which the writes leave on the cleared row
  // below its frame; the restore brings the shape back. Without a save area nothing is put
  // back, so the cursor stays as the writes leave it.
  if (area) {
    constexpr uint8_t cursor_hidden_bit = 0x20;
    uint16_t shape = pc::bios_get_cursor_shape();
    pc::bios_set_cursor_shape(uint8_t(shape >> 8) | cursor_hidden_bit, uint8_t(shape));
  }

  uint16_t key = pc::bios_read_key();

  if (area) {
    linekit::console.window = {terminal_top, terminal_left, terminal_bottom, terminal_right};
    linekit::console.scroll = linekit::scroll_up_at_bottom;
    linekit::screen_restore(area);
    pc::far_free(area);
  }
  linekit::console.escape = escape;
  return key;
}

}  // namespace term
