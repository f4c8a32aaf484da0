#include "host/terminal_tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

// terminfo's header defines short macros (lines, columns, bell, ...): it comes last, and this
// file uses none of those names.
#include <curses.h>
#include <term.h>

namespace host {
namespace {

constexpr int sixteen_colours = 16;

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

}  // namespace

terminal_caps terminal_capabilities(int fd) {
  terminal_caps caps;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    caps.enter_screen = "\x1b[?1049h";
    caps.leave_screen = "\x1b[?1049l";
    return caps;
  }
  caps.depth = tigetnum("colors") >= sixteen_colours ? colour_depth::sixteen : colour_depth::eight;
  caps.enter_screen = terminfo_string("smcup");
  caps.leave_screen = terminfo_string("rmcup");
  del_curterm(cur_term);
  return caps;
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
