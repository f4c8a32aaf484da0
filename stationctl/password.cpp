// SPDX-License-Identifier: GPL-2.0-or-later
// The station password.
#include "stationctl/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/cp866.h"
#include "stationcfg/command_runner.h"
#include "stationctl/file_open.h"

namespace stationctl {

namespace {

constexpr size_t line_max = 256;

bool typeable(int b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF); }

enum class line_status { read, too_long, failed };

// The first line of fd into line (at most line_max bytes), without its line end and without a
// UTF-8 byte order mark before it.
line_status read_line(int fd, char (&line)[line_max], size_t& length) {
  length = 0;
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return line_status::failed;
    if (n == 0 || c == '\n') break;
    if (length + 1 >= line_max) return line_status::too_long;
    line[length++] = c;
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
    std::memmove(line, line + 3, length - 3);
    length -= 3;
  }
  return line_status::read;
}

// Asks on the controlling terminal with echo off, echo put back however it went.
bool ask_terminal(char (&line)[line_max], size_t& length, std::string& error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "no password: give --password-file FILE or STATION_PASSWORD (there is no terminal to ask on)";
    return false;
  }
  termios saved{};
  bool have_settings = ::tcgetattr(fd, &saved) == 0;
  if (have_settings) {
    termios quiet = saved;
    quiet.c_lflag &= tcflag_t(~ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  static constexpr char prompt[] = "Station password: ";
  bool ok = ::write(fd, prompt, sizeof prompt - 1) >= 0 && read_line(fd, line, length) == line_status::read;
  if (have_settings) ::tcsetattr(fd, TCSAFLUSH, &saved);
  ::close(fd);
  if (!ok) error = "no password: it could not be read from the terminal";
  return ok;
}

}  // namespace

bool password_field_of(std::string_view utf8, password_buffer& field, std::string& error) {
  std::memset(field, ' ', password_chars);
  field[password_chars] = '\0';
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    int b = pc::cp866_from_unicode(pc::utf8_next(utf8, i));
    if (!typeable(b)) {
      error = "the password holds a character the console's password field does not take";
      stationcfg::wipe(field, sizeof field);
      return false;
    }
    if (n == password_chars) {
      error = "the password is longer than 6 characters";
      stationcfg::wipe(field, sizeof field);
      return false;
    }
    field[n++] = char(b);
  }
  if (n == 0 || field[0] == ' ') {
    error = n == 0 ? "the password is empty" : "the password begins with a blank, which the console cannot send";
    stationcfg::wipe(field, sizeof field);
    return false;
  }
  return true;
}

bool obtain_password(const std::string& file, password_buffer& field, std::string& error,
                     std::vector<std::string>& warnings) {
  char line[line_max];
  size_t length = 0;
  bool ok = true;
  if (!file.empty()) {
    std::string why;
    int fd = open_regular(file, O_RDONLY, 0, file_links::follow, why);
    if (fd < 0) {
      ok = false;
      error = "cannot read the password: " + why;
    } else {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)))
        warnings.push_back("warning: the password file " + file + " can be read by others");
      line_status got = read_line(fd, line, length);
      ok = got == line_status::read;
      if (got == line_status::too_long)
        error = file + ": cannot read the password: its first line is longer than " + std::to_string(line_max - 1) +
                " bytes";
      else if (got == line_status::failed)
        error = file + ": cannot read the password: " + file_problem(errno);
      ::close(fd);
    }
  } else if (char* env = std::getenv("STATION_PASSWORD")) {
    length = std::min(std::strlen(env), line_max - 1);
    std::memcpy(line, env, length);
    // The environment's copy goes too: a child or a core file would carry it.
    stationcfg::wipe(env, std::strlen(env));
    ::unsetenv("STATION_PASSWORD");
  } else {
    ok = ask_terminal(line, length, error);
  }
  if (ok) ok = password_field_of({line, length}, field, error);
  stationcfg::wipe(line, sizeof line);
  return ok;
}

}  // namespace stationctl
