// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

int open_regular_file(const std::string& path, int flags, mode_t mode, std::string& why, file_links links) {
  const int nofollow = links == file_links::refuse ? O_NOFOLLOW : 0;
  int fd = ::open(path.c_str(), flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    // ENXIO: a FIFO nobody reads, or a device with nothing behind it.
    why = errno == ELOOP && nofollow ? "a symbolic link" : errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "not a regular file";
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  why.clear();
  return fd;
}

}  // namespace host
