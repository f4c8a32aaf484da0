// SPDX-License-Identifier: GPL-2.0-or-later
// The console driver of the process tests: stationcfg (or term) in an 80x25 pty, watched while
// a test waits on it, with the console's parameter window read at the cells where each value
// must appear. Everything runs on the real clock: the console's own waits make a command line
// cost seconds, so every step waits on the screen with a deadline of its own, and every notice
// or failure window that shows meanwhile is noted.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_process.h"

namespace test {

// ---- the console's parameter window -------------------------------------------------------

// The rows of the parameter table, in the order the window shows them.
enum param : int {
  model, connection, mode, aon, sender, synth_receive, synth_transmit, freq_marker, freq_release,
  freq_seize, level_transmit, level_detect, gain, iv_number, serial_number, lock_code, access,
  password, current_channel, channel_0,
};
constexpr int param_rows = 35;
using report = std::array<std::string, param_rows>;

// What the window shows for the simulated station as it starts (the default settings, locked).
report station_defaults();
// The labels as the window draws them.
std::string param_label(int row);

// ---- stationcfg ---------------------------------------------------------------------------

// Deadlines of the console's steps, two to three times what each should take: a command line
// costs 0.36 s a character and about 3.8 s of waits around it, a restart of the station 6 s.
constexpr int connect_ms = 90000;        // Соединить, Разъединить: two resets, two reports
constexpr int list_ms = 90000;           // the password, or two or three command lines
constexpr int restart_list_ms = 150000;  // five lines with a restart (the АОН switch)
constexpr int trunk_list_ms = 240000;    // eleven lines of up to 14 characters

// A program in an 80x25 pty, watched while a journey waits on it: every watched text (a notice
// or a message box) that shows meanwhile is noted. The program is killed when the journey ends
// without it.
class session {
 public:
  session(const pty_process::options& how, std::vector<std::string> watched);
  pty_process& pty() { return *pty_; }
  const pty_process& pty() const { return *pty_; }
  void keys(const std::string& bytes) { pty_->send(bytes); }

  // Pumps the program's output until done() holds.
  ::testing::AssertionResult wait(const std::string& what, const std::function<bool()>& done, int timeout_ms);
  ::testing::AssertionResult wait_text(const std::string& text, int timeout_ms = 10000);
  // The watched texts seen since the last call, and forgets them.
  std::set<std::string> notices();

 protected:
  bool showing(const std::string& text) const;
  void note_notices();
  std::unique_ptr<pty_process> pty_;
  std::vector<std::string> watched_;
  std::set<std::string> seen_;
};

// stationcfg with COM1 mapped as given and the other ports unmapped (a line printed before it,
// to see the main screen come back), with env added to its environment (PC_TRACE, say); its
// notices and failure windows are the watched texts.
class console : public session {
 public:
  explicit console(const std::string& com1, const std::map<std::string, std::string>& env = {});

  // The value at its cells in the parameter window (trailing blanks dropped), and all of them.
  std::string value(int row) const;
  report values() const;
  // Every value as expected; the message names the rows that differ.
  ::testing::AssertionResult shows(const report& expected) const;
  ::testing::AssertionResult wait_value(int row, const std::string& expected, int timeout_ms);

  // A station operation from the bar: its progress window opens, then it and any notice after
  // it close.
  ::testing::AssertionResult run(const std::string& what, int timeout_ms);
  // A menu command from the bar: its keys, then (when it asks) the prompt awaited and the
  // answer typed with Enter after each field; then run().
  ::testing::AssertionResult command(const std::string& what, const std::string& menu_keys, const std::string& prompt,
                                     const std::string& typed, int timeout_ms);
  // Соединить, finding the station on COM1.
  ::testing::AssertionResult connect();
  // Ввести пароль with the password typed.
  ::testing::AssertionResult unlock(const std::string& password);

  // Alt-X, then Enter for the default answer; the exit status.
  int leave();

 private:
  bool busy() const;
};

// Keys of the menu from the bar (quick letters: the bar's item, then the pull-down's item).
namespace menu {
inline const std::string connect = "сс";
inline const std::string disconnect = "ср";
inline const std::string enter_password = "кв";
inline const std::string change_iv = "ки";
inline const std::string toggle_aon = "ка";
inline const std::string change_trunk = "кс";
inline const std::string change_trunk_part = "кч";
inline const std::string change_aon_number = "кн";
inline const std::string change_password = "кп";
inline const std::string change_tx_level = "кр";
inline const std::string change_detect_level = "кб";
inline const std::string change_gain_level = "ку";
}  // namespace menu

// ---- term ---------------------------------------------------------------------------------

// The cells of a screen row from a column on, as UTF-8 text.
std::string cells(const pty_process& p, int row, int col, int count);
// The first row whose text starts with prefix, or -1.
int row_starting_with(const pty_process& p, const std::string& prefix);

}  // namespace test
