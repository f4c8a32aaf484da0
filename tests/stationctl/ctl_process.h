// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl as a process of its own: standard output, standard error and a progress
// descriptor (3) on pipes, read while it runs, its end awaited on its pidfd.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test {

class ctl_process {
 public:
  // stationctl with args (and "--progress-fd 3" after them), env added to the test's. In a
  // session of its own, or, when not, in a process group of its own in the test's session, so
  // that a stop signal stops it (the kernel drops it for an orphaned process group).
  explicit ctl_process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                       bool own_session = true);
  ~ctl_process();
  ctl_process(const ctl_process&) = delete;
  ctl_process& operator=(const ctl_process&) = delete;

  // Reads until the process has ended; its exit status (128 + signal for a signal death), or
  // -1 when it did not end in time. What it printed with --json is checked against the schema.
  int finish(int timeout_ms);
  // Reads until the progress descriptor has shown text; false when the time ran out first.
  bool wait_for_progress(const std::string& text, int timeout_ms);
  pid_t pid() const { return pid_; }
  // Whether its death by a signal wrote a core file.
  bool core_dumped() const { return core_dumped_; }

  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }
  const std::string& progress() const { return progress_text_; }
  // The last line of standard error, without its line end.
  std::string last_err_line() const;

 private:
  // Reads what is there for up to ms; false once the process has ended and everything is read.
  bool pump(int ms);
  pid_t pid_ = -1;
  int pidfd_ = -1, out_ = -1, err_ = -1, progress_ = -1;
  int status_ = -1;
  bool core_dumped_ = false;
  std::string out_text_, err_text_, progress_text_;
  std::string json_definition_;  // the schema's definition of its --json output
};

}  // namespace test
