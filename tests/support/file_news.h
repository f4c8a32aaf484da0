// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting on a file or a directory without looking again on a timer: an inotify watch that
// becomes readable when what it watches changes (a file written to, a name made in a
// directory), and the test looks again only then.
#pragma once

#include <cstdint>
#include <string>

namespace test {

class file_news {
 public:
  // Watches path (a file or a directory) for the inotify events in mask (IN_MODIFY,
  // IN_CREATE and the like). ok() is false when it cannot.
  file_news(const std::string& path, uint32_t mask);
  ~file_news();
  file_news(const file_news&) = delete;
  file_news& operator=(const file_news&) = delete;

  bool ok() const { return watch_ >= 0; }
  // Waits up to ms for an event; what came is dropped. False on time-out.
  bool wait_for_more(int ms) const;

 private:
  int fd_ = -1, watch_ = -1;
};

}  // namespace test
