// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/boot.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "host/com_mapping.h"
#include "host/host_wire.h"
#include "host/ports_file.h"
#include "host/posix_calendar.h"
#include "host/posix_files.h"
#include "host/posix_loop.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/terminal_tty.h"
#include "host/tty_wire.h"
#include "host/waitable_fd.h"
#include "host/user_notice.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/trace.h"
#include "pc/uart.h"

namespace host {

namespace {

constexpr const char* trace_variable = "PC_TRACE";
constexpr const char* video_variable = "PC_VIDEO";
constexpr std::string_view mono_value = "mono";
constexpr int mono_video_mode = 7;

// Whose foreground decides whether a continued program may take the terminal again.
int terminal_fd_for_stop() { return terminal_active() ? STDIN_FILENO : -1; }

// Looks for a caught signal (an ending, a stop, a continue) at every safe point, and wakes an
// idle machine when one comes. An ending is the machine's to carry out, outside the devices.
class signal_watch final : public pc::device {
 public:
  // Under what a user notices between a key and the program's end.
  static constexpr int64_t busy_look_us = 10000;

  signal_watch(bool between_steps, std::function<void(int)> last_words)
      : between_steps_(between_steps), last_words_(std::move(last_words)) {}

  void advance(int64_t now_us) override {
    (void)now_us;
    // The clean-up's own port calls (a program letting its line go) are safe points too: they
    // must not start the ending again, or the program would die before the rest is put back.
    // A signal during a normal ending leaves it to finish.
    if (ending_ || pc::exit_handlers_running()) return;
    // The machine ends the program once the devices are done (pc::end_program).
    if (int sig = signals_caught(); sig && (!between_steps_ || signals_ending_count() > 1)) {
      ending_ = true;
      pc::end_program([sig, between_steps = between_steps_, last_words = last_words_] {
        if (between_steps && last_words) last_words(sig);
        pc::run_exit_handlers();
        signals_die(sig);
      });
      return;
    }
    if (between_steps_) return;
    // A stop gives the user's terminal back for as long as the program is stopped; the
    // devices stay the program's.
    if (int sig = signals_stop_noted()) {
      terminal_suspend();
      signals_stop(sig, terminal_fd_for_stop());
      terminal_resume();
    } else if (signals_take_continue()) {
      terminal_resume();
    }
  }
  // A signal wakes an idle machine, and a program that never idles hears it within
  // busy_look_us.
  void plan(pc::agenda& a) const override {
    if (signals_fd() < 0) return;
    a.wait_readable(fd_waitable(signals_fd()));
    a.look_while_busy(fd_waitable(signals_fd()), busy_look_us);
  }
  // The notes are read at the next advance, after the pipe is empty, so none is missed.
  void waitables_ready(std::span<const pc::watched> found, int64_t now_us) override {
    (void)found;
    (void)now_us;
    signals_drain();
  }

 private:
  bool between_steps_;
  std::function<void(int)> last_words_;
  bool ending_ = false;
};

// Reasons for mapped ports that could not be opened while the screen was up, said once the
// user's terminal is back.
std::vector<std::string>& com_failures() {
  static std::vector<std::string> lines;
  return lines;
}

void say_com_failures() {
  signals_guard_farewell({});
  for (const std::string& line : com_failures()) std::fprintf(stderr, "%s\n", line.c_str());
  com_failures().clear();
}

// The one clean-up: the user's terminal back, every device restored and let go, and the
// trace complete on disk even when a signal ends the program.
void clean_up() {
  terminal_close();
  say_com_failures();
  notices_flush();
  wires_shut_all();
  pc::trace_close();
}

void clean_up_at_exit() { pc::run_exit_handlers(); }

[[noreturn]] void clean_up_on_terminate() {
  pc::run_exit_handlers();
  std::abort();
}

void say(const std::string& program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

// A reason said again once the user's terminal is back (once, however often it was met).
void keep_for_the_end(const std::string& line) {
  if (std::find(com_failures().begin(), com_failures().end(), line) != com_failures().end()) return;
  com_failures().push_back(line);
  std::string all;
  for (const std::string& kept : com_failures()) all += kept + "\n";
  signals_guard_farewell(all);  // a crash must not lose them either
}

// A port that could not be opened when the program touched it: said at once when no screen
// is up, else once the user's terminal is back.
std::vector<std::string>& failures_said() {
  static std::vector<std::string> lines;
  return lines;
}

void say_com_failure(const std::string& program, const std::string& text) {
  failures_said().push_back(text);
  if (terminal_active())
    keep_for_the_end(program + ": " + text);
  else
    say(program, text);
}

// What is wrong with a mapping before the program runs, found without opening or changing
// anything: a value that means nothing, a device that is not there or cannot be used. A
// server's name is not looked up: that would send traffic for a port that may never be used.
std::string com_known_problem(const com_setting& setting) {
  if (setting.kind == com_kind::invalid) return setting.problem;
  if (setting.kind == com_kind::device && !setting.by_default) return tty_known_problem(setting.target);
  return {};
}

// Said before the program runs: a value that means nothing always (the port is absent); a
// device known to fail only when a screen will cover the open's own message.
void say_known_problem(const com_setting& setting, const std::string& described, const boot_options& options,
                       const std::string& program) {
  if (setting.kind != com_kind::invalid && !options.terminal) return;
  std::string problem = com_known_problem(setting);
  if (problem.empty()) return;
  say(program, described + ": " + problem);
  if (options.terminal) keep_for_the_end(program + ": " + described + ": " + problem);
}

// Holds the reasons on the user's terminal until a key is pressed, before the screen covers
// them. The key is taken and goes nowhere; a signal meanwhile ends or stops the program as
// it would later.
void wait_for_key(const std::string& program) {
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios one_key = saved;
  one_key.c_lflag &= tcflag_t(~(ICANON | ECHO));
  one_key.c_cc[VMIN] = 1;
  one_key.c_cc[VTIME] = 0;
  std::fprintf(stderr, "%s: press a key to go on\n", program.c_str());
  for (;;) {
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key);
    char key;
    ssize_t n = ::read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (n >= 0 || errno != EINTR) return;
    if (int sig = signals_caught()) {
      pc::run_exit_handlers();
      signals_die(sig);
    }
    if (int sig = signals_stop_noted()) signals_stop(sig, STDIN_FILENO);
    signals_take_continue();
  }
}

std::unique_ptr<pc::wire> com_wire(int n, const com_setting& setting, const boot_options& options,
                                   const std::string& program) {
  std::string described = com_describe(n, setting);
  say_known_problem(setting, described, options, program);
  if (setting.kind == com_kind::invalid) return nullptr;
  auto failed = [program, described](const std::string& error) { say_com_failure(program, described + ": " + error); };
  std::string error;
  std::unique_ptr<pc::wire> wire = com_port_wire(setting, options.make_sim, failed, error);
  if (!wire && !error.empty()) say(program, described + ": " + error);
  return wire;
}

}  // namespace

const std::vector<std::string>& boot_port_failures() { return failures_said(); }

void boot(const boot_options& options) {
  const std::string program = options.program.empty() ? "program" : options.program;
  if (!signals_install()) {
    say(program, "cannot set up signal handling");
    std::exit(1);
  }
  // The ports' mapping before anything else: a malformed ports file stops the program here.
  com_choices ports;
  if (std::string error; !com_choose(ports_files(), ports, error)) {
    say(program, error);
    std::exit(1);
  }

  install_posix_files();
  install_posix_calendar();
  pc::machine_config config;
  config.clock = pc::clock_kind::real;
  config.host = &posix_loop();
  if (const char* trace = std::getenv(trace_variable); trace && *trace) config.trace_path = trace;
  if (const char* video = std::getenv(video_variable); video && video == mono_value)
    config.video_mode = mono_video_mode;
  if (options.terminal && !terminal_shows_colours()) config.video_mode = mono_video_mode;
  pc::power_on(config);
  // A trace asked for and not written would be noticed only when it is needed.
  if (!config.trace_path.empty() && !pc::tracing()) {
    say(program, std::string(trace_variable) + "=" + config.trace_path + ": " + pc::trace_error() +
                     "; the trace is written only to a regular file");
    std::exit(1);
  }

  static bool process_hooks = false;
  if (!process_hooks) {
    // A return from main and an exception nobody caught take the same way out.
    std::atexit(clean_up_at_exit);
    std::set_terminate(clean_up_on_terminate);
    process_hooks = true;
  }
  pc::at_exit(clean_up);
  pc::attach(std::make_unique<signal_watch>(options.signals_between_steps, options.last_words));

  for (int n = 1; n <= com_ports; ++n) {
    pc::bios_list_com(n, nullptr);
    std::unique_ptr<pc::wire> wire = com_wire(n, ports[size_t(n - 1)].setting, options, program);
    if (!wire) continue;
    const com_resources& port = com_standard[n - 1];
    pc::bios_list_com(n, &pc::attach_uart(port.base, port.irq, pc::uart_kind::u16550, std::move(wire)));
  }

  // The screen would cover what was said about the ports: it waits until the user has read it.
  if (options.terminal && !com_failures().empty() && isatty(STDIN_FILENO)) wait_for_key(program);
  if (options.terminal) {
    std::string error;
    if (!terminal_open(error)) {
      say(program, error);
      std::exit(1);
    }
  }
  if (terminal_active() && same_terminal(STDOUT_FILENO, terminal_fd()))
    pc::set_stdout_mode(pc::stdout_mode::screen);
  else
    pc::set_stdout_mode(pc::stdout_mode::host);
}

}  // namespace host
