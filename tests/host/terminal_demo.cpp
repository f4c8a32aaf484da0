// SPDX-License-Identifier: GPL-2.0-or-later
// A tiny program on the user's terminal for the process tests: it prints a line on the main
// screen, boots the machine with the terminal, shows a known page and the code of every key it
// gets. Alt-X ends it normally; F1 beeps. Signals are boot's: the terminal is put back before
// the program dies of one. With --hidden-cursor the cursor is hidden from the start, as in a
// program's menus.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/boot.h"
#include "pc/bios.h"
#include "pc/cp866.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/screen.h"

namespace {

constexpr uint16_t key_alt_x = 0x2D00;
constexpr uint16_t key_f1 = 0x3B00;
constexpr uint8_t attr_page = 0x17, attr_title = 0x1F, attr_box = 0x4E, attr_status = 0x70;

void put_text(int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + int(i) < pc::screen_cols; ++i)
    pc::video_cell(row, col + int(i)) = pc::cell{uint8_t(text[i]), attr};
}

void draw_page() {
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c) pc::video_cell(r, c) = pc::cell{' ', attr_page};
  constexpr auto title = pc::cp866("Demo: \x01 Привет, мир");
  put_text(0, 0, title, attr_title);
  constexpr auto top = pc::cp866("╔══════════╗");
  constexpr auto middle = pc::cp866("║ ░▒▓█ ☺♥ ║");
  constexpr auto bottom = pc::cp866("╚══════════╝");
  put_text(8, 30, top, attr_box);
  put_text(9, 30, middle, attr_box);
  put_text(10, 30, bottom, attr_box);
  put_text(24, 0, "Alt-X leaves, F1 beeps", attr_status);
  pc::bios_set_cursor(5, 10);
}

void show_key(uint16_t key, int count) {
  char line[40];
  std::snprintf(line, sizeof line, "key %04X  keys %d   ", unsigned(key), count);
  put_text(2, 0, line, attr_title);
  put_text(3, (count - 1) % 16 * 5, std::string_view(line, 8), attr_page);
}

}  // namespace

int main(int argc, char** argv) {
  const bool hidden_cursor = argc > 1 && std::strcmp(argv[1], "--hidden-cursor") == 0;
  std::fputs("before the demo\n", stdout);
  std::fflush(stdout);

  host::boot_options options;
  options.program = "terminal_demo";
  host::boot(options);
  draw_page();
  if (hidden_cursor) pc::bios_set_cursor_shape(0x20, 0x07);

  int count = 0;
  for (;;) {
    uint16_t key = 0;
    if (!pc::bios_key_ready(&key)) continue;
    pc::bios_read_key();
    show_key(key, ++count);
    if (key == key_f1) pc::speaker_beep();
    if (key == key_alt_x) break;
  }
  pc::run_exit_handlers();
  pc::power_off();
  return 0;
}
