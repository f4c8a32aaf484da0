// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace stationctl {

bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace stationctl
