// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal demo left with Alt-X from the size message, inside a real terminal (tmux,
// xterm): the script the terminal runs, and what the user must find afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_process.h"

namespace test {

// Lines of the user's before the demo, the demo with its cursor hidden (as in a program's
// menus), then its exit status; the shell stays so the screen can be looked at.
inline std::string leaving_small_terminal_script() {
  return "for i in 1 2 3 4 5; do echo earlier line $i; done; "
         "TERM=xterm COM1=none COM2=none COM3=none COM4=none " +
         test_program_path("terminal_demo") + " --hidden-cursor; echo exit status $?; exec sleep 60";
}

// The screen with its history once the window is large again: the user's lines all there and
// in order, and not one row of the page or of the size message.
inline void expect_screen_given_back_whole(const std::string& all) {
  size_t at = 0;
  for (const char* line : {"earlier line 1", "earlier line 2", "earlier line 3", "earlier line 4", "earlier line 5",
                           "before the demo", "left at the user's request", "exit status 1"}) {
    size_t found = all.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in order\n" << all;
    if (found != std::string::npos) at = found;
  }
  for (const char* page_text : {"Demo", "Alt-X leaves", "║", "The terminal is"})
    EXPECT_EQ(all.find(page_text), std::string::npos) << page_text << " left behind\n" << all;
}

}  // namespace test
