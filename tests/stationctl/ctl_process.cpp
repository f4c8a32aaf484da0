// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/stationctl/ctl_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/json_schema.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace test {

ctl_process::ctl_process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         bool own_session) {
  auto has = [&](const char* word) { return std::find(args.begin(), args.end(), word) != args.end(); };
  if (has("--json"))
    json_definition_ = has("--stations") ? "fleet_station"
                       : has("report")   ? "report"
                       : has("save")     ? "save"
                       : has("--dry-run") ? "dry_run"
                                          : "change";
  int out[2], err[2], progress[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(progress, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    dup2(progress[1], 3);
    if (own_session) ::setsid();  // no controlling terminal: nothing can be asked on one
    else ::setpgid(0, 0);
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--progress-fd", "3"});
    exec_program("stationctl", all);
  }
  close(out[1]);
  close(err[1]);
  close(progress[1]);
  out_ = out[0];
  err_ = err[0];
  progress_ = progress[0];
  pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
}

ctl_process::~ctl_process() {
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {pidfd_, out_, err_, progress_})
    if (fd >= 0) close(fd);
}

bool ctl_process::pump(int ms) {
  pollfd p[4] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {progress_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  std::string* texts[3] = {&out_text_, &err_text_, &progress_text_};
  if (poll(p, status_ < 0 ? 4 : 3, ms) < 0) return true;
  bool open = false;
  for (int i = 0; i < 3; ++i) {
    if (p[i].fd < 0) continue;
    if (p[i].revents & (POLLIN | POLLHUP)) {
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) texts[i]->append(buf, size_t(n));
      if (n == 0) {
        close(p[i].fd);
        (i == 0 ? out_ : i == 1 ? err_ : progress_) = -1;
        continue;
      }
    }
    open = true;
  }
  if (status_ < 0 && (p[3].revents & POLLIN)) {
    int st = 0;
    if (waitpid(pid_, &st, 0) == pid_) {
      status_ = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
      core_dumped_ = WIFSIGNALED(st) && WCOREDUMP(st);
    }
  }
  return open || status_ < 0;
}

int ctl_process::finish(int timeout_ms) {
  deadline limit(timeout_ms);
  while (!limit.passed())
    if (!pump(limit.left_ms())) break;
  if (status_ >= 0 && !json_definition_.empty() && !out_text_.empty()) {
    // A usage error has no result, nor has a report or a save that failed: the error object.
    // (A fleet prints its lines whatever its stations' statuses.)
    bool fleet = json_definition_ == "fleet_station";
    bool no_result = !fleet && (status_ == 1 || (status_ != 0 && (json_definition_ == "report" || json_definition_ == "save")));
    EXPECT_TRUE(matches_schema(out_text_, no_result ? "error" : json_definition_));
  }
  return status_;
}

bool ctl_process::wait_for_progress(const std::string& text, int timeout_ms) {
  deadline limit(timeout_ms);
  while (progress_text_.find(text) == std::string::npos && !limit.passed())
    if (!pump(limit.left_ms())) break;
  return progress_text_.find(text) != std::string::npos;
}

std::string ctl_process::last_err_line() const {
  std::string text = err_text_;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

}  // namespace test
