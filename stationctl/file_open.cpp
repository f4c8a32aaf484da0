// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stationctl {

std::string file_kind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

std::string file_problem(int error_number) {
  switch (error_number) {
    case ENOENT: return "there is no such file";
    case ENOTDIR: return "a part of the path is not a directory";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a directory";
    case ELOOP: return "it is a symbolic link";
    case ENXIO: return "it is a FIFO or device with nothing behind it";
    case EROFS: return "the file system is read-only";
    case ENOSPC: return "the file system is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file is too large";
    case ENAMETOOLONG: return "the name is too long";
    case EIO: return "an input/output error";
    default: {
      std::string text = std::strerror(error_number);
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
      return text;
    }
  }
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// The refusal of something that is there but is not a regular file; empty when it is one or
// is not there.
std::string not_regular(const std::string& path, file_links links) {
  struct stat st {};
  int r = links == file_links::refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (r != 0 || S_ISREG(st.st_mode)) return {};
  return path + " is " + file_kind(st.st_mode) + ", not a regular file";
}

}  // namespace

int open_regular(const std::string& path, int flags, mode_t mode, file_links links, std::string& error) {
  if (std::string refusal = not_regular(path, links); !refusal.empty()) {
    error = refusal;
    return -1;
  }
  int nofollow = links == file_links::refuse ? O_NOFOLLOW : 0;
  int fd = ::open(path.c_str(), flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    int why = errno;
    std::string refusal = not_regular(path, links);  // it changed in between
    error = refusal.empty() ? path + ": " + file_problem(why) : refusal;
    return -1;
  }
  // What was opened is looked at, not the name: the name may lead elsewhere by now.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + " is " + file_kind(st.st_mode) + ", not a regular file";
    return -1;
  }
  // A hard link is another name of another file: what is written would land there.
  if (links == file_links::refuse && st.st_nlink != 1) {
    ::close(fd);
    error = path + " has " + std::to_string(st.st_nlink) + " hard links, not one: it is also another file";
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace stationctl
