// SPDX-License-Identifier: GPL-2.0-or-later
// The console: an ANSI-interpreting text window on the PC screen, and absolute screen output.
//
// Principles of operation. The console writes straight into video memory. It keeps its own
// cursor (always inside the window) and mirrors it into the BIOS cursor after every call, so
// the user sees where the next character lands. The window, the current attribute, the scroll
// mode and the escape state are plain fields of `console` that a program sets and reads
// directly; every console call first brings them back into range, so a careless assignment can
// never make the console write outside the screen.
//
// Characters written through the console:
//   CR   to the window's left column            LF   to the left column of the next line
//   BS   one column left, that cell blanked     BEL  the speaker
//   TAB  next multiple of 8 from the left edge  FF   clear the window
//   any other byte (control codes included) is a glyph in the current attribute. A glyph in the
//   window's last column moves the cursor to the start of the next line at once; an LF that
//   comes right after such a wrap only returns to the left column (it adds no empty line).
//   At the bottom the window scrolls up (scroll mode 1) or the cursor goes to its top (0).
// Escape sequences (positions counted from 1 at the screen's top-left, clamped to the window):
//   ESC [ r ; c H (or f)   ESC [ n A/B/C/D   ESC [ s / u   ESC [ 2 J   ESC [ J   ESC [ K
//   ESC [ ... m (SGR 0 1 4 5 7 8 30-37 40-47)   ESC D (index)   ESC E (next line)
//   ESC M (reverse index)   ESC 7 / ESC 8 (save / restore position and attribute)
//   At most 8 parameters count; later ones are ignored. Any other sequence ends the escape
//   state, and its ESC and final character are written as glyphs.
// The escape state is idle only outside sequences: after the final character of a sequence
// that was carried out it reads sequence_done until the next character comes, so a caller that
// looks at it after each character can tell every character of a sequence (the final one
// included) from the text around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linekit {

// Rows and columns of the screen, inclusive.
struct console_window {
  int top = 0, left = 0, bottom = 24, right = 79;
  bool operator==(const console_window&) const = default;
};

constexpr int max_escape_params = 8;

enum class escape_stage : uint8_t { idle, after_esc, in_csi, sequence_done };

// Where the console is inside an escape sequence; a value that can be saved and put back.
struct escape_state {
  escape_stage stage = escape_stage::idle;
  uint8_t count = 0;  // parameters started so far (only the first max_escape_params are kept)
  uint16_t params[max_escape_params] = {};
  bool idle() const { return stage == escape_stage::idle; }
  bool operator==(const escape_state&) const = default;
};

constexpr int scroll_up_at_bottom = 1;
constexpr int wrap_to_top = 0;

struct console_state {
  console_window window;
  uint8_t attribute = 0x07;
  int scroll = scroll_up_at_bottom;
  escape_state escape;
};
extern console_state console;

constexpr uint8_t video_mode_colour = 3;
constexpr uint8_t video_mode_mono = 7;

// Finds the video mode and takes over the BIOS cursor; the window becomes the whole screen.
// Returns the BIOS video mode.
int console_start();
// Clears the window with the current attribute; the cursor goes to the window's top-left.
void console_clear();
void console_write(std::string_view text);
void console_put(uint8_t ch);
void console_put_at(int row, int col, uint8_t ch);
// Moves the cursor to a screen position, clamped to the window.
void console_goto(int row, int col);
int console_row();
int console_col();

// Absolute output: the console's cursor, cursor shape, attribute, window and escape state stay
// as they were. Text that would run past the end of its row is cut off there.
void screen_print(int row, int col, uint8_t attr, std::string_view text);
constexpr int fill_horizontal = 1;
constexpr int fill_vertical = 0;
void screen_fill(int row, int col, uint8_t ch, uint8_t attr, int count, int horizontal);

// screen_save copies a rectangle (clipped to the screen), the cursor position and the cursor
// shape into buffer, which must hold screen_save_size(height, width) bytes; screen_restore
// puts them back (the cursor clamped to the window in force then).
constexpr size_t screen_save_header = 8;
constexpr size_t screen_save_size(int height, int width) {
  return screen_save_header + 2 * size_t(height > 0 ? height : 0) * size_t(width > 0 ? width : 0);
}
void screen_save(int row, int col, int height, int width, uint8_t* buffer);
void screen_restore(const uint8_t* buffer);

}  // namespace linekit
