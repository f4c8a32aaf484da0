// SPDX-License-Identifier: GPL-2.0-or-later
// The audit trail.
#include "stationctl/audit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "stationctl/file_open.h"
#include "stationctl/json.h"
#include "stationctl/profile_file.h"
#include "stationctl/settings.h"

namespace stationctl {

namespace {

// mkdir -p with mode 0700 for what it makes.
bool make_directories(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string default_audit_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && *state == '/') base = state;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/state";
  else return {};
  return base + "/stationctl/audit.jsonl";
}

audit_trail::~audit_trail() {
  if (fd_ >= 0) ::close(fd_);
}

bool audit_trail::open(const std::string& path, bool make_directory, std::string& error,
                       std::vector<std::string>& warnings) {
  std::string folder = folder_of(path);
  if (make_directory && !make_directories(folder)) {
    error = folder + ": cannot make the folder: " + file_problem(errno);
    return false;
  }
  fd_ = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, 0600, file_links::refuse, error);
  if (fd_ < 0) {
    error = "the audit trail " + error;
    return false;
  }
  struct statvfs fs {};
  if (::fstatvfs(fd_, &fs) == 0 && fs.f_bavail == 0) {
    error = "the audit trail " + path + ": the file system is full";
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // A trail made by an earlier run, or by hand, with a mode that lets others read or write
  // it: made the owner's alone, as a new one is, and said.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && (st.st_mode & 077)) {
    char was[8];
    std::snprintf(was, sizeof was, "%04o", unsigned(st.st_mode & 07777));
    if (::fchmod(fd_, 0600) != 0) {
      error = "the audit trail " + path + " can be used by others (mode " + was + ") and cannot be made 0600: " +
              file_problem(errno);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    warnings.push_back(std::string("notice: the audit trail ") + path + " had mode " + was + ": made 0600");
  }
  if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)))
    warnings.push_back("warning: the audit trail's folder " + folder + " can be written by others");
  path_ = path;
  return true;
}

void audit_trail::record(const std::string& port, const std::string& serial, int setting,
                         std::optional<int> old_value, int new_value, const std::string& outcome) {
  if (fd_ < 0) return;
  std::string line = "{\"schema\":1,\"time\":" + json_string(utc_time_text(std::time(nullptr))) +
                     ",\"port\":" + json_string(port) + ",\"serial\":" + (serial.empty() ? "null" : json_string(serial)) +
                     ",\"setting\":" + json_string(setting_defs[size_t(setting)].name) +
                     ",\"old\":" + value_json(setting, old_value) + ",\"new\":" + value_json(setting, new_value) +
                     ",\"outcome\":" + json_string(outcome) + "}\n";
  // One write of the whole line with O_APPEND: lines of processes sharing the file never mix.
  ssize_t n;
  do n = ::write(fd_, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  if (n == ssize_t(line.size()) || !write_error_.empty()) return;
  write_error_ = path_ + ": " + (n < 0 ? file_problem(errno) : "a line was written only in part");
}

}  // namespace stationctl
