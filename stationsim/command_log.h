// SPDX-License-Identifier: GPL-2.0-or-later
// The --log file: one line per command line the station received, with a time stamp.
// Password lines reach it already masked by the engine. The file is opened as the programs open
// theirs (host/regular_file.h): a regular file only, never through a link, created 0600.
#pragma once

#include <string>
#include <string_view>

namespace stationsim {

// A command line as a log shows it: printable ASCII as it is, code page 866 letters as UTF-8,
// every other byte as \xHH, so that nothing received can forge a log line.
std::string log_text(std::string_view line);

class command_log {
 public:
  command_log() = default;
  ~command_log();
  command_log(const command_log&) = delete;
  command_log& operator=(const command_log&) = delete;

  // Open for appending (created with mode 0600); false with a message in error.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  // "YYYY-MM-DD HH:MM:SS.mmm <line>" in local time.
  void write(std::string_view line);

 private:
  int fd_ = -1;
};

}  // namespace stationsim
