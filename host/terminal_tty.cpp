// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal_tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>

// terminfo's header defines short macros (lines, columns, bell, ...): it comes last, and this
// file uses none of those names.
#include <curses.h>
#include <term.h>

namespace host {
namespace {

constexpr int eight_colours = 8, sixteen_colours = 16, palette_colours = 256;
constexpr int page_rows = 25;

// A terminfo string without its padding delays ($<5>), which no terminal emulator needs.
std::string terminfo_string(const char* name) {
  const char* s = tigetstr(name);
  std::string out;
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    out += *p;
  }
  return out;
}

// The type's family: its name up to the first '-' or '.' (xterm-256color, screen.xterm-256color).
std::string_view family_of(std::string_view term) { return term.substr(0, term.find_first_of("-.")); }

// GNU screen keeps the outer terminal's $COLORTERM but, before version 5 and its "truecolor"
// setting, draws direct colours wrong: inside it only terminfo is believed.
constexpr std::string_view colorterm_not_believed = "screen";

// Direct colour: announced by the terminal in $COLORTERM, or in terminfo as RGB (ncurses) or
// Tc (tmux's name for it).
bool direct_colour(std::string_view family, const char* colorterm) {
  std::string_view announced = colorterm ? colorterm : "";
  if ((announced == "truecolor" || announced == "24bit") && family != colorterm_not_believed) return true;
  return tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0;
}

colour_depth depth_of_terminfo(std::string_view family, const char* colorterm) {
  int colours = tigetnum("colors");
  if (colours < eight_colours) return colour_depth::none;
  if (direct_colour(family, colorterm)) return colour_depth::direct;
  if (colours >= palette_colours) return colour_depth::palette256;
  return colours >= sixteen_colours ? colour_depth::sixteen : colour_depth::eight;
}

// Terminals that take kitty's keyboard protocol or xterm's modifyOtherKeys, or are known to
// drop the requests without a trace. The Linux console, for one, is not among them.
constexpr std::string_view keyboard_mode_families[] = {
    "xterm", "screen", "tmux", "kitty", "foot", "alacritty", "wezterm", "contour", "ghostty", "konsole", "vte", "st",
};
// xterm and the emulators that answer to its name keep the Alt-sends-Escape modes.
constexpr std::string_view meta_mode_family = "xterm";

bool among(std::string_view family, std::span<const std::string_view> known) {
  return std::find(known.begin(), known.end(), family) != known.end();
}

// Save and set metaSendsEscape and altSendsEscape (XTSAVE), and restore them (XTRESTORE).
constexpr std::string_view meta_modes_save_and_set = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view meta_modes_restore = "\x1b[?1036;1039r";
constexpr std::string_view keyboard_modes_on = "\x1b[>1u\x1b[>4;1m";
constexpr std::string_view keyboard_modes_off = "\x1b[<u\x1b[>4m";
// No autowrap: the page's last cell must not scroll.
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view pen_reset_autowrap_and_cursor = "\x1b[0m\x1b[?7h\x1b[?25h";
// Without an alternate screen: the cursor to the line after the page.
constexpr std::string_view below_the_page = "\x1b[25;1H\r\n";

}  // namespace

terminal_caps terminal_capabilities(int fd, const char* term, const char* colorterm) {
  terminal_caps caps;
  if (!term) term = std::getenv("TERM");
  std::string name = term ? term : "";
  if (name.empty()) {
    caps.refusal = "TERM is not set, so the terminal's cursor addressing is not known; set TERM to its type";
    return caps;
  }
  int status = 0;
  if (setupterm(name.c_str(), fd, &status) != OK) {
    caps.refusal =
        "TERM=" + name + " is not in the terminfo database, so the terminal's cursor addressing is not known";
    return caps;
  }
  if (terminfo_string("cup").empty()) {
    caps.refusal = "TERM=" + name + " has no cursor addressing, which the full-screen page needs";
  } else {
    std::string_view family = family_of(name);
    caps.depth = depth_of_terminfo(family, colorterm);
    caps.enter_screen = terminfo_string("smcup");
    caps.leave_screen = terminfo_string("rmcup");
    if (caps.enter_screen.empty()) caps.leave_screen.clear();
    caps.keyboard_modes = among(family, keyboard_mode_families);
    caps.meta_modes = family == meta_mode_family;
    caps.ask_colours = family == meta_mode_family &&
                       (caps.depth == colour_depth::eight || caps.depth == colour_depth::sixteen);
  }
  del_curterm(cur_term);
  return caps;
}

std::string terminal_entering_sequence(const terminal_caps& caps, int rows) {
  std::string out = caps.enter_screen;
  if (out.empty()) {
    // The user's lines go up into the scrollback instead of being cleared away.
    if (rows <= 0) rows = page_rows;
    out = "\x1b[" + std::to_string(rows) + ";1H" + std::string(size_t(rows), '\n');
  }
  out += autowrap_off;
  if (caps.meta_modes) out += meta_modes_save_and_set;
  if (caps.keyboard_modes) out += keyboard_modes_on;
  return out;
}

std::string terminal_leaving_sequence(const terminal_caps& caps) {
  std::string out;
  if (caps.keyboard_modes) out += keyboard_modes_off;
  if (caps.meta_modes) out += meta_modes_restore;
  out += pen_reset_autowrap_and_cursor;
  out += caps.enter_screen.empty() ? below_the_page : std::string_view(caps.leave_screen);
  return out;
}

termios terminal_raw_termios(const termios& original) {
  termios t = original;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

bool terminal_size(int fd, int& rows, int& cols) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

bool same_terminal(int fd_a, int fd_b) {
  struct stat a, b;
  return fstat(fd_a, &a) == 0 && fstat(fd_b, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) &&
         a.st_rdev == b.st_rdev;
}

bool terminal_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace host
