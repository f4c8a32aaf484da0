// SPDX-License-Identifier: GPL-2.0-or-later
// The program shell: from the start of the console to its end.
//
// console_main sets the global state, saves the DOS screen, opens the title and parameter
// windows, runs the menu (which ends the program inside confirm_exit) and puts the DOS screen
// back. The exit codes: 0 normal end, 1 a window could not be opened (or the menu failed),
// 3 no memory for the copy of the DOS screen. A fatal exit leaves its reason in fatal_reason()
// for the one line that main prints on the restored terminal.
#pragma once

#include <cstdint>
#include <string>

namespace winkit {
struct menu;
}

namespace stationcfg {

constexpr int exit_ok = 0;
constexpr int exit_window_failed = 1;
constexpr int exit_no_screen_memory = 3;

// The whole run; it ends the program through dos_exit and does not return.
[[noreturn]] void console_main();
void start_up();
void build_and_run_menu();
// The first part of build_and_run_menu: the parameter table cleared, the title and parameter
// windows open, Esc switched off, the title window active.
void open_console_windows();
void draw_status_line();
[[noreturn]] void shut_down();

// Ends the program with `code` unless it is 0. Every place that opens a window calls it with 1
// when the kit cannot open it.
void exit_on_error(int16_t code);
// Gives the active window the shadow of every message window (attribute 7).
void add_shadow();
// Alt-X and "Выход": asks whether to end the program, and ends it on Y.
void confirm_exit();
// The handler of the items that do nothing.
void no_action();

// Why the program ended with exit code 1 or 3; empty otherwise.
const std::string& fatal_reason();

// The menu tree of the console; defined afresh on every call, highlight memory included.
winkit::menu& define_menu_tree();

}  // namespace stationcfg
