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

namespace stationctl {

namespace {

std::string failure(const std::string& path, const char* what) { return path + ": " + what + ": " + std::strerror(errno); }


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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = failure(path, "cannot open");
    return false;
  }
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

bool write_file_atomically(const std::string& path, const std::string& text, std::string& error) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = failure(path, "cannot create a temporary file beside it");
    return false;
  }
  bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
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
