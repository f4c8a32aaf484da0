// The audit trail.
#include "stationctl/audit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "stationctl/json.h"
#include "stationctl/profile_file.h"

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

bool audit_trail::open(const std::string& path, bool make_directory, std::string& error) {
  if (make_directory) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash))) {
      error = path.substr(0, slash) + ": cannot make the directory: " + std::strerror(errno);
      return false;
    }
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error = path + ": cannot open the audit trail: " + std::strerror(errno);
    return false;
  }
  return true;
}

void audit_trail::record(const std::string& port, const std::string& serial, const std::string& setting,
                         const std::string& old_value, const std::string& new_value, const std::string& outcome) {
  if (fd_ < 0) return;
  std::string line = "{\"time\":" + json_string(utc_time_text(std::time(nullptr))) + ",\"port\":" + json_string(port) +
                     ",\"serial\":" + json_string(serial) + ",\"setting\":" + json_string(setting) +
                     ",\"old\":" + json_string(old_value) + ",\"new\":" + json_string(new_value) +
                     ",\"outcome\":" + json_string(outcome) + "}\n";
  // One write of the whole line with O_APPEND: lines of processes sharing the file never mix.
  ssize_t n;
  do n = ::write(fd_, line.data(), line.size());
  while (n < 0 && errno == EINTR);
}

}  // namespace stationctl
