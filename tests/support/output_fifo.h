// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting on a real terminal (tmux, xterm) without looking again on a timer: the terminal
// copies what it takes in to a FIFO of the test's own (tmux's pipe-pane, xterm's log), which
// becomes readable each time new output has reached the terminal, and the test looks at the
// screen again only then.
#pragma once

#include <functional>
#include <string>

namespace test {

class output_fifo {
 public:
  // Makes the FIFO at path and opens it; it is read and written here too, so it never reports
  // a hang-up while the terminal opens and closes it, and the terminal's open never blocks.
  explicit output_fifo(const std::string& path);
  ~output_fifo();
  output_fifo(const output_fifo&) = delete;
  output_fifo& operator=(const output_fifo&) = delete;

  const std::string& path() const { return path_; }
  // Waits up to ms for something new; what came is dropped. False on time-out.
  bool wait_for_more(int ms);

 private:
  std::string path_;
  int fd_ = -1;
};

// True as soon as holds() is: looked at now, then again each time new output came, until
// timeout_ms have passed.
bool wait_until(const std::function<bool()>& holds, output_fifo& news, int timeout_ms);

// Makes a FIFO at path; false if it cannot.
bool make_fifo(const std::string& path);
// Calls start() and returns all that one writer puts into the FIFO at path, up to its close
// ("" if none came within timeout_ms, or what came so far).
std::string read_one_writer(const std::string& path, const std::function<void()>& start, int timeout_ms);

}  // namespace test
