// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/output_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/process_helpers.h"

namespace test {

namespace {

// Waits up to ms for fd to be readable (or hung up); false on time-out.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

}  // namespace

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0 || errno == EEXIST; }

output_fifo::output_fifo(const std::string& path) : path_(path) {
  if (!make_fifo(path)) return;
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // A screen redrawn several times between two waits must not fill it and stall the terminal.
  if (fd_ >= 0) fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
}

output_fifo::~output_fifo() {
  if (fd_ >= 0) close(fd_);
  unlink(path_.c_str());
}

bool output_fifo::wait_for_more(int ms) {
  if (fd_ < 0 || !readable(fd_, ms)) return false;
  char buf[4096];
  bool any = false;
  while (read(fd_, buf, sizeof buf) > 0) any = true;
  return any;
}

bool wait_until(const std::function<bool()>& holds, output_fifo& news, int timeout_ms) {
  deadline d(timeout_ms);
  while (!holds()) {
    // Drained before holds() looks again: output that comes meanwhile wakes the next wait.
    if (d.passed() || !news.wait_for_more(d.left_ms())) return holds();
  }
  return true;
}

std::string read_one_writer(const std::string& path, const std::function<void()>& start, int timeout_ms) {
  // Opened before start and only for reading: it reports no hang-up until a writer has come
  // and gone, and then read gives 0.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  start();
  std::string text;
  deadline d(timeout_ms);
  char buf[4096];
  while (readable(fd, d.left_ms())) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0) text.append(buf, size_t(n));
    if (d.passed()) break;
  }
  close(fd);
  return text;
}

}  // namespace test
