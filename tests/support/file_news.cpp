// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/file_news.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace test {

file_news::file_news(const std::string& path, uint32_t mask) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), mask);
}

file_news::~file_news() {
  if (fd_ >= 0) close(fd_);
}

bool file_news::wait_for_more(int ms) const {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return false;
  alignas(inotify_event) char buf[4096];
  while (read(fd_, buf, sizeof buf) > 0) {
  }
  return true;
}

}  // namespace test
