// SPDX-License-Identifier: GPL-2.0-or-later
// Process tests: a built program in a pty of a given size, its screen kept by libvterm.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Path of a built program: in KIRSA_BIN (set by CTest), else in the bin folder beside the
// running test's or benchmark's own folder (build/tests, build/bench: build/bin).
std::string bin_path(const std::string& program);
// Path of a test program (a demo) built beside the running test.
std::string test_program_path(const std::string& program);

class pty_process {
 public:
  struct options {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // added to (or replacing) the test's environment
    int rows = 25, cols = 80;
    std::string cwd;
  };
  explicit pty_process(const options& opts);
  ~pty_process();
  pty_process(const pty_process&) = delete;
  pty_process& operator=(const pty_process&) = delete;

  pid_t pid() const { return pid_; }
  int master_fd() const { return master_; }
  void send(const std::string& bytes);
  // The terminal's answer to a query, given once, when the program's output first holds the
  // query: as a terminal that is not libvterm would answer. Set before the first read.
  void answer(const std::string& query, const std::string& reply) { answers_.emplace_back(query, reply); }
  // Whether libvterm's own answers (device attributes, cursor reports) are sent back.
  void vterm_answers(bool on) { vterm_answers_ = on; }
  // Read what the program writes for up to `ms` (returns early when it exits).
  void pump(int ms);
  // Read until the screen contains text (UTF-8) or the time runs out.
  bool wait_for_text(const std::string& utf8, int timeout_ms = 10000);
  // Wait for the exit status; -1 on time-out. A signal death gives 128 + signal.
  int wait_exit(int timeout_ms = 10000);
  bool exited() const { return exited_; }
  // The screen as libvterm shows it: a row as UTF-8 text, and a cell's colours.
  std::string row_text(int row) const;
  std::string screen_dump() const;
  struct cell_colour {
    int fg_index = -1, bg_index = -1;  // palette index, -1 when the default colour
    bool bold = false, blink = false, reverse = false;
  };
  cell_colour colour_at(int row, int col) const;
  // Where the terminal's cursor stands, counted from 0, and whether it is shown.
  struct cursor_position {
    int row = 0, col = 0;
    bool visible = true;
  };
  cursor_position cursor() const;
  const std::string& raw_output() const { return raw_; }
  bool alternate_screen_active() const { return altscreen_; }

 private:
  void feed(const char* data, size_t n);
  pid_t pid_ = -1;
  int master_ = -1;
  std::vector<std::pair<std::string, std::string>> answers_;
  bool vterm_answers_ = true;
  bool exited_ = false;
  int status_ = -1;
  bool altscreen_ = false;
  std::string raw_;

 public:
  struct vt;

 private:
  std::unique_ptr<vt> vt_;
};

}  // namespace test
