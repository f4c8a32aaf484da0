// SPDX-License-Identifier: GPL-2.0-or-later
// The program shell: start, the two permanent windows and the menu, and the ways out.
#include "stationcfg/shell.h"

#include "pc/dos.h"
#include "stationcfg/params.h"
#include "stationcfg/state.h"
#include "stationcfg/texts.h"
#include "winkit/winkit.h"

namespace stationcfg {

namespace {

constexpr uint8_t title_attr = 0x13;        // cyan on blue
constexpr uint8_t param_attr = 0x1B;        // light cyan on blue
constexpr uint8_t param_title_attr = 0x2F;  // white on green
constexpr uint8_t status_attr = 0x47;       // light grey on red
constexpr uint8_t shadow_attr = 0x07;
constexpr uint8_t status_fill = 0xB0;       // ░
constexpr int status_text_end = 78;         // window column of the status text's last character

constexpr winkit::rect title_box{0, 0, 2, 79};
constexpr winkit::rect param_box{3, 0, 24, 79};
constexpr winkit::rect status_box{23, 0, 23, 79};

std::string reason;

const char* kit_error_text(int error) {
  switch (error) {
    case winkit::error_no_memory: return "no memory";
    case winkit::error_bad_argument: return "bad rectangle";
    case winkit::error_no_window: return "no window";
    default: return "error";
  }
}

[[noreturn]] void fatal(int code, std::string why) {
  reason = "stationcfg: " + why + " (exit code " + std::to_string(code) + ")";
  pc::dos_exit(code);
}

}  // namespace

const std::string& fatal_reason() { return reason; }

void console_main() {
  reason.clear();
  link_up = 0;
  unlocked = 0;
  delay_unit = 60;
  line_speed = 4800;
  start_up();
  build_and_run_menu();
  draw_status_line();
  shut_down();
}

void start_up() {
  winkit::init_screen();
  winkit::get_cursor(saved_cursor.row, saved_cursor.col);
  saved_screen = winkit::save_screen();
  if (!saved_screen) fatal(exit_no_screen_memory, "no memory for the copy of the screen");
  winkit::define_hot_key(winkit::keys::alt_x, confirm_exit);
}

void build_and_run_menu() {
  open_console_windows();
  if (winkit::run_menu(define_menu_tree()) == -1 && winkit::last_error() > winkit::error_escape)
    fatal(exit_window_failed, std::string("the menu failed: ") + kit_error_text(winkit::last_error()));
  winkit::close_window();
}

void open_console_windows() {
  clear_params();
  title_window = winkit::open_window(title_box, winkit::border::single, title_attr, title_attr);
  if (!title_window) exit_on_error(exit_window_failed);
  winkit::set_escape(false);
  param_window = winkit::open_window(param_box, winkit::border::single, param_attr, param_attr);
  if (!param_window) exit_on_error(exit_window_failed);
  winkit::set_title(texts::param_title, param_title_attr);
  winkit::activate_window(title_window);
}

void draw_status_line() {
  winkit::set_fill_char(status_fill);
  int handle = winkit::open_window(status_box, winkit::border::none, status_attr, status_attr);
  winkit::set_fill_char(' ');
  if (!handle) exit_on_error(exit_window_failed);
  int len = int(texts::status_line.size());
  winkit::print_at(0, status_text_end - len + 1, status_attr, texts::status_line);
}

void shut_down() {
  winkit::restore_screen(saved_screen);
  saved_screen = nullptr;
  winkit::set_cursor(saved_cursor.row, saved_cursor.col);
  winkit::show_cursor();
  pc::dos_exit(exit_ok);
}

void exit_on_error(int16_t code) {
  if (code == 0) return;
  fatal(code, std::string("a window could not be opened: ") + kit_error_text(winkit::last_error()));
}

void add_shadow() { winkit::add_shadow(shadow_attr); }

void no_action() {}

}  // namespace stationcfg
