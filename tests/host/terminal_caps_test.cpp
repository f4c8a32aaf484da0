// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal types in terminfo can do, as the programs see it: colours (direct colour also
// from $COLORTERM), the alternate screen, cursor addressing, and which types get the key and
// Alt mode requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/terminal_tty.h"

namespace {

using host::colour_depth;

struct devnull {
  int fd = open("/dev/null", O_WRONLY);
  ~devnull() { close(fd); }
};

TEST(terminal_caps, each_terminal_type_gets_what_it_can_do) {
  struct {
    const char* term;
    const char* colorterm;
    colour_depth depth;
    bool alternate_screen, keyboard_modes, meta_modes;
  } cases[] = {
      {"xterm-256color", nullptr, colour_depth::palette256, true, true, true},
      {"xterm-256color", "truecolor", colour_depth::direct, true, true, true},
      {"xterm-256color", "24bit", colour_depth::direct, true, true, true},
      {"xterm-256color", "", colour_depth::palette256, true, true, true},
      {"xterm-256color", "yes", colour_depth::palette256, true, true, true},
      {"xterm", nullptr, colour_depth::eight, true, true, true},
      {"xterm-mono", "truecolor", colour_depth::none, true, true, true},  // says it has no colours
      {"screen", nullptr, colour_depth::eight, true, true, false},
      {"screen", "truecolor", colour_depth::eight, true, true, false},  // the outer terminal's word
      {"screen-256color", nullptr, colour_depth::palette256, true, true, false},
      {"tmux-256color", nullptr, colour_depth::palette256, true, true, false},
      {"tmux-256color", "truecolor", colour_depth::direct, true, true, false},
      {"vt100", nullptr, colour_depth::none, false, false, false},
      {"vt220", nullptr, colour_depth::none, false, false, false},
      {"linux", nullptr, colour_depth::eight, false, false, false},
      {"rxvt-unicode-256color", nullptr, colour_depth::palette256, true, false, false},
  };
  devnull out;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + (c.colorterm ? c.colorterm : "(unset)"));
    host::terminal_caps caps = host::terminal_capabilities(out.fd, c.term, c.colorterm);
    EXPECT_EQ(caps.refusal, "");
    EXPECT_EQ(int(caps.depth), int(c.depth));
    EXPECT_EQ(!caps.enter_screen.empty(), c.alternate_screen);
    EXPECT_EQ(!caps.leave_screen.empty(), c.alternate_screen);
    EXPECT_EQ(caps.keyboard_modes, c.keyboard_modes);
    EXPECT_EQ(caps.meta_modes, c.meta_modes);
  }
}

// Only an xterm type whose entry says fewer than 256 colours, with nothing else deciding, has
// the terminal asked for its own.
TEST(terminal_caps, an_xterm_type_with_fewer_than_256_colours_is_to_be_asked) {
  struct {
    const char* term;
    const char* colorterm;
    bool ask;
  } cases[] = {
      {"xterm", nullptr, true},          {"xterm", "", true},           {"xterm-color", nullptr, true},
      {"xterm", "truecolor", false},     {"xterm-256color", nullptr, false}, {"xterm-mono", nullptr, false},
      {"screen", nullptr, false},        {"linux", nullptr, false},     {"vt100", nullptr, false},
  };
  devnull out;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + (c.colorterm ? c.colorterm : "(unset)"));
    EXPECT_EQ(host::terminal_capabilities(out.fd, c.term, c.colorterm).ask_colours, c.ask);
  }
}

TEST(terminal_caps, a_terminal_without_cursor_addressing_is_refused_with_the_reason) {
  devnull out;
  struct {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb", "TERM=dumb has no cursor addressing"},
      {"no-such-terminal", "TERM=no-such-terminal is not in the terminfo database"},
      {"", "TERM is not set"},
  };
  for (const auto& c : cases) {
    host::terminal_caps caps = host::terminal_capabilities(out.fd, c.term, "truecolor");
    EXPECT_EQ(caps.refusal.find(c.says), 0u) << caps.refusal;
    EXPECT_EQ(caps.refusal.find('\n'), std::string::npos) << "one line";
  }
}

// Without an alternate screen the user's lines are scrolled up, not cleared, and at the end the
// cursor goes below the page; nothing is asked of a terminal that does not take it.
TEST(terminal_caps, without_an_alternate_screen_the_users_lines_are_kept) {
  devnull out;
  host::terminal_caps vt100 = host::terminal_capabilities(out.fd, "vt100", nullptr);
  EXPECT_EQ(host::terminal_entering_sequence(vt100, 30), "\x1b[30;1H" + std::string(30, '\n') + "\x1b[?7l");
  EXPECT_EQ(host::terminal_leaving_sequence(vt100), "\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n");

  host::terminal_caps xterm = host::terminal_capabilities(out.fd, "xterm-256color", nullptr);
  std::string entering = host::terminal_entering_sequence(xterm, 30), leaving = host::terminal_leaving_sequence(xterm);
  EXPECT_EQ(entering.find(xterm.enter_screen), 0u);
  EXPECT_EQ(entering.find('\n'), std::string::npos) << "the alternate screen needs no scrolling";
  EXPECT_TRUE(leaving.ends_with(xterm.leave_screen));
  EXPECT_EQ(leaving.find("\x1b[2J"), std::string::npos);
}

}  // namespace
