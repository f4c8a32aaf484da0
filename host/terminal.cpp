// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "host/signals.h"
#include "host/terminal_device.h"
#include "host/terminal_query.h"
#include "host/terminal_tty.h"
#include "pc/machine.h"

namespace host {
namespace {

struct session {
  bool active = false;
  bool suspended = false;  // given back to the user for a stop, to be taken again on continue
  termios saved{};
  termios raw{};
  struct sigaction old_winch{};
  terminal_caps caps;
  std::string leaving;  // built at the start, so every way out writes the same bytes
  terminal_device* device = nullptr;
};

session the_session;

// A machine at rest waits without a time limit: the resize must wake it.
void on_winch(int) {
  int saved_errno = errno;
  terminal_note_resize();
  signals_wake();
  errno = saved_errno;
}

// The page's screen and modes, at the start and again after a stop.
void take_over() {
  int rows = 0, cols = 0;
  terminal_size(STDOUT_FILENO, rows, cols);
  terminal_write_all(STDOUT_FILENO, terminal_entering_sequence(the_session.caps, rows));
}

// The user's screen and modes back, as at the start.
void give_back() {
  terminal_write_all(STDOUT_FILENO, the_session.leaving);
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

// Keys typed while the terminal was asked for its colours, for the device to take.
std::string typed_ahead;

// An xterm whose terminfo entry undersells it is asked, within the deadline, on the page's
// screen (whatever a terminal makes of the question is cleared by the first frame) and in raw
// mode (its answer is never echoed).
constexpr int colour_question_ms = 100;

void ask_for_colours() {
  session& s = the_session;
  if (!s.caps.ask_colours || !same_terminal(STDIN_FILENO, STDOUT_FILENO)) return;
  colour_answer answer = ask_colours(STDIN_FILENO, STDOUT_FILENO, colour_question_ms, s.caps.depth);
  s.caps.depth = answer.depth;
  typed_ahead = std::move(answer.other_input);
}

void attach_device() {
  terminal_link link;
  link.early_input = std::exchange(typed_ahead, {});
  link.in_fd = STDIN_FILENO;
  link.out_fd = STDOUT_FILENO;
  link.depth = the_session.caps.depth;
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
  terminal_caps caps = terminal_capabilities(STDOUT_FILENO, nullptr, std::getenv("COLORTERM"));
  if (!caps.refusal.empty()) {
    error = caps.refusal;
    return false;
  }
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
  s.caps = caps;
  s.leaving = terminal_leaving_sequence(caps);
  take_over();
  signals_guard_terminal(STDIN_FILENO, STDOUT_FILENO, s.saved, s.leaving);
  ask_for_colours();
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
  take_over();
  s.suspended = false;
  if (s.device) s.device->redraw();
}

bool terminal_shows_colours() {
  if (!isatty(STDOUT_FILENO)) return true;
  terminal_caps caps = terminal_capabilities(STDOUT_FILENO, nullptr, std::getenv("COLORTERM"));
  return !caps.refusal.empty() || caps.depth != colour_depth::none;
}

bool terminal_active() { return the_session.active; }

int terminal_fd() { return the_session.active ? STDOUT_FILENO : -1; }

}  // namespace host
