// SPDX-License-Identifier: GPL-2.0-or-later
// The two programs in an 80x25 pty for the fault tests: how they are started, what they show
// when they are ready, and what the user's terminal must look like after them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace faults {

// Printed on the user's screen before the program starts, to see the main screen come back.
using test::before_line;

// The program (stationcfg or term) with COM1 as given and the other ports unmapped, the
// before line on the screen first.
test::pty_process::options in_pty(const std::string& program, const std::string& com1,
                                  const std::vector<std::string>& args = {}, const std::string& cwd = {});

// Screen texts the tests wait for (UTF-8, as libvterm shows them).
inline constexpr const char* console_ready = "Канал 15";           // the parameter window is drawn
inline constexpr const char* term_ready = "Press F1 for HELP";
inline constexpr const char* console_connect = "сс";               // "Соединение", "Соединить"
inline constexpr const char* console_disconnect = "ср";            // "Соединение", "Разъединить"
inline constexpr const char* console_working = "Отрабатывается команда";  // a command under way
inline constexpr const char* console_no_answer = "Станция НЕ отвечает ";
inline constexpr const char* console_not_found = "COM Порт не найден";
inline constexpr const char* console_given_up = "Соединение прервано";
inline constexpr const char* console_model = "RS-100";  // the simulated station's model, once connected
inline constexpr const char* term_no_response = "Modem does not respond,  Press ENTER to continue";

using test::key_alt_s;
using test::key_alt_x;
using test::key_esc_alone;
using test::key_page_up;

// The user's terminal as it was: the main screen with what was on it before, the pty's
// settings those of a fresh pty.
void expect_terminal_back(const test::pty_process& p);

// Whether another program could take the device now (the lock is gone with its holder).
bool device_free(const std::string& path);

using test::screen_text;

// Pumps the program's output until done() holds; false when the time runs out or it exits.
bool wait_until(test::pty_process& p, const std::function<bool()>& done, int timeout_ms);

// Which of some texts the screen has shown at any of the moments it was looked at.
class screen_watch {
 public:
  screen_watch(test::pty_process& p, std::vector<const char*> texts) : p_(p), texts_(std::move(texts)) {}
  // Looks at the screen now and returns it.
  std::string look();
  bool seen(const char* text) const { return seen_.count(text) > 0; }
  bool seen_any() const { return !seen_.empty(); }
  // "[text] [text]" for failure messages.
  std::string list() const;

 private:
  test::pty_process& p_;
  std::vector<const char*> texts_;
  std::set<std::string> seen_;
};

// Leaves through the program's own exit question; returns the exit status.
int leave_console(test::pty_process& p);
int leave_term(test::pty_process& p);

}  // namespace faults
