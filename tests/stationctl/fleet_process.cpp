// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/stationctl/fleet_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "stationctl/fleet_child.h"
#include "tests/support/file_news.h"
#include "tests/support/process_helpers.h"

namespace test {

void read_what_is_left(stationctl::fleet_child& fleet, std::string& out, std::string& err) {
  if (fleet.out_fd() >= 0) fleet.read_some(fleet.out_fd(), out);
  if (fleet.err_fd() >= 0) fleet.read_some(fleet.err_fd(), err);
}

fleet_ended run_fleet(const std::string& program, std::vector<std::string> args, int timeout_ms,
                      const std::string& send_at, int sig) {
  args.insert(args.begin(), "stationctl");
  stationctl::fleet_child fleet;
  std::string error;
  fleet_ended e;
  if (!fleet.start(program, args, error)) {
    ADD_FAILURE() << error;
    return e;
  }
  deadline limit(timeout_ms);
  int wait_status;
  bool sent = send_at.empty();
  while (!fleet.reap(wait_status)) {
    if (limit.passed()) {
      ADD_FAILURE() << "the fleet did not end: " << e.err;
      return e;
    }
    std::vector<pollfd> fds{{fleet.exit_fd(), POLLIN, 0}};
    for (int fd : {fleet.out_fd(), fleet.err_fd()})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 100);
    if (fleet.out_fd() >= 0) fleet.read_some(fleet.out_fd(), e.out);
    if (fleet.err_fd() >= 0) fleet.read_some(fleet.err_fd(), e.err);
    if (!sent && e.err.find(send_at) != std::string::npos) {
      ::kill(fleet.pid(), sig);
      sent = true;
    }
  }
  read_what_is_left(fleet, e.out, e.err);
  e.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return e;
}

bool wait_for_log(const std::string& log_path, const std::string& text, int timeout_ms) {
  auto holds = [&] {
    std::ifstream in(log_path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
  };
  file_news news(log_path, IN_MODIFY);
  EXPECT_TRUE(news.ok()) << log_path;
  deadline limit(timeout_ms);
  while (!holds())
    if (limit.passed() || !news.wait_for_more(limit.left_ms())) return false;
  return true;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace test
