// SPDX-License-Identifier: GPL-2.0-or-later
// Profiles as files.
#include "stationctl/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "stationctl/profile_reader.h"
#include "stationctl/descriptor.h"
#include "stationctl/file_open.h"

namespace stationctl {

namespace {

std::string failure(const std::string& path, const char* what) { return path + ": " + what + ": " + file_problem(errno); }


}  // namespace

std::string utc_time_text(long long unix_time) {
  time_t t = time_t(unix_time);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string profile_text(const profile& p, const profile_origin& origin) {
  std::string out = "# Station profile written by stationctl save\n";
  out += "# model: " + origin.model + "\n";
  out += "# serial number: " + origin.serial + "\n";
  out += "# port: " + origin.port + "\n";
  out += "# time: " + utc_time_text(origin.unix_time) + "\n";
  for (int i = 0; i < setting_count; ++i)
    if (p.values[size_t(i)]) out += setting_defs[size_t(i)].name + " = " + value_text(i, *p.values[size_t(i)]) + "\n";
  return out;
}

bool read_file(const std::string& path, std::string& text, std::string& error) {
  int fd = open_regular(path, O_RDONLY, 0, file_links::follow, error);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = failure(path, "cannot read");
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
    if (text.size() > profile_size_max) break;
  }
  ::close(fd);
  return true;
}

bool check_write_target(const std::string& path, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = path + " is " + file_kind(st.st_mode) + "; only a regular file (or a new one) is written";
    return false;
  }
  std::string folder = folder_of(path);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) {
    error = path + ": the folder " + folder + " cannot be used: " + file_problem(errno);
    return false;
  }
  if (!S_ISDIR(dir.st_mode)) {
    error = path + ": " + folder + " is " + file_kind(dir.st_mode) + ", not a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = path + ": the folder " + folder + " cannot be written: " + file_problem(errno);
    return false;
  }
  // Only making a file there shows that it can be made (/proc and /sys pass every test above):
  // a temporary one as the write will make, removed at once.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": the folder " + folder + " does not take a new file: " + file_problem(errno);
    return false;
  }
  ::close(fd);
  ::unlink(temp.c_str());
  return true;
}

bool write_file_atomically(const std::string& path, const std::string& text, std::string& error) {
  if (!check_write_target(path, error)) return false;
  struct stat old {};
  mode_t mode;
  if (::lstat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = failure(path, "cannot create a temporary file beside it");
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  if (!ok) error = failure(path, "cannot write");
  if (::close(fd) != 0 && ok) {
    error = failure(path, "cannot write");
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = failure(path, "cannot rename the temporary file over it");
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace stationctl
