#include "host/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/signals.h"
#include "host/terminal_device.h"
#include "host/terminal_tty.h"
#include "pc/machine.h"

namespace host {
namespace {

// After the alternate screen: no autowrap (the page's last cell must not scroll), kitty's
// keyboard protocol (Esc, Alt and Ctrl keys told apart) and xterm's modifyOtherKeys (Ctrl-Enter)
// where the terminal has them; others ignore these.
constexpr std::string_view modes_on = "\x1b[?7l\x1b[>1u\x1b[>4;1m";
// Their reverse, the pen reset and the cursor shown, before the user's screen comes back.
constexpr std::string_view modes_off = "\x1b[<u\x1b[>4m\x1b[0m\x1b[?7h\x1b[?25h";
// Without an alternate screen the best we can leave is a clean one.
constexpr std::string_view clear_screen = "\x1b[H\x1b[2J";

struct session {
  bool active = false;
  bool suspended = false;  // given back to the user for a stop, to be taken again on continue
  termios saved{};
  termios raw{};
  std::string enter_screen;
  struct sigaction old_winch{};
  std::string leave_screen;
  colour_depth depth = colour_depth::eight;
  terminal_device* device = nullptr;
};

session the_session;

void on_winch(int) { terminal_note_resize(); }

std::string leaving_sequence() { return std::string(modes_off) + the_session.leave_screen; }

// The user's screen and modes back, as at the start.
void give_back() {
  terminal_write_all(STDOUT_FILENO, leaving_sequence());
  // Keys the program never read stay out of the shell's way.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &the_session.saved);
}

// Alt-X or Ctrl-C while the terminal is too small for the page: the program ends at once.
void leave_small_terminal() {
  terminal_close();
  pc::run_exit_handlers();
  std::fputs("The terminal was smaller than 80x25; left at the user's request.\n", stderr);
  std::exit(1);
}

void attach_device() {
  terminal_link link;
  link.in_fd = STDIN_FILENO;
  link.out_fd = STDOUT_FILENO;
  link.depth = the_session.depth;
  link.leave = leave_small_terminal;
  link.gone = [] { the_session.device = nullptr; };
  the_session.device = &pc::attach_device(std::make_unique<terminal_device>(std::move(link)));
}

}  // namespace

bool terminal_open(std::string& error) {
  session& s = the_session;
  if (s.active) {
    if (!s.device && pc::powered()) attach_device();
    return true;
  }
  if (!pc::powered()) {
    error = "the machine is not powered on";
    return false;
  }
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &s.saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  terminal_caps caps = terminal_capabilities(STDOUT_FILENO);
  s.raw = terminal_raw_termios(s.saved);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &s.raw) != 0) {
    error = std::string("cannot set the terminal to raw mode: ") + std::strerror(errno);
    return false;
  }
  struct sigaction sa{};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &s.old_winch);
  s.depth = caps.depth;
  s.leave_screen = caps.enter_screen.empty() ? std::string(clear_screen) : caps.leave_screen;
  s.enter_screen = caps.enter_screen + std::string(modes_on);
  terminal_write_all(STDOUT_FILENO, s.enter_screen);
  signals_guard_terminal(STDIN_FILENO, STDOUT_FILENO, s.saved, leaving_sequence());
  s.active = true;
  s.suspended = false;
  attach_device();
  return true;
}

void terminal_close() {
  session& s = the_session;
  if (!s.active) return;
  s.active = false;
  if (s.device) s.device->detach();
  signals_release_terminal();
  if (!s.suspended) give_back();
  sigaction(SIGWINCH, &s.old_winch, nullptr);
}

void terminal_suspend() {
  session& s = the_session;
  if (!s.active || s.suspended) return;
  give_back();
  s.suspended = true;
}

void terminal_resume() {
  session& s = the_session;
  if (!s.active) return;
  // The shell may have changed the modes meanwhile, and the screen is not what was drawn.
  tcsetattr(STDIN_FILENO, TCSANOW, &s.raw);
  terminal_write_all(STDOUT_FILENO, s.enter_screen);
  s.suspended = false;
  if (s.device) s.device->redraw();
}

bool terminal_active() { return the_session.active; }

int terminal_fd() { return the_session.active ? STDOUT_FILENO : -1; }

}  // namespace host
