// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/command_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/cp866.h"
#include "host/regular_file.h"

namespace stationsim {

std::string log_text(std::string_view line) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : line) {
    auto b = uint8_t(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else if (b >= 0x80) {
      out += pc::cp866_utf8[b].view();
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

command_log::~command_log() {
  if (fd_ >= 0) close(fd_);
}

bool command_log::open(const std::string& path, std::string& error) {
  std::string why;
  fd_ = host::open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT, 0600, why);
  if (fd_ < 0) {
    error = "cannot open log file " + path + ": " + why;
    return false;
  }
  return true;
}

void command_log::write(std::string_view line) {
  if (fd_ < 0) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char stamp[32];
  size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text(stamp, n);
  char ms[24];
  snprintf(ms, sizeof ms, ".%03ld ", long(ts.tv_nsec / 1000000));
  text += ms;
  text += log_text(line);
  text += '\n';
  // One write per line, so lines of concurrent writers do not mix; a failing log is not fatal.
  ssize_t done = ::write(fd_, text.data(), text.size());
  (void)done;
}

}  // namespace stationsim
