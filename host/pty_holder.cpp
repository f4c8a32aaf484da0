// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/pty_holder.h"

#include <dirent.h>
#include <linux/major.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string_view>

namespace host {

namespace {

constexpr std::string_view index_key = "tty-index:";

bool is_number(const char* name) {
  if (*name < '1' || *name > '9') return false;
  for (; *name; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// The pty's number, as the kernel gives it to the slave's minor (over the following majors
// on kernels with 8-bit minors); -1 for no pty slave.
long pty_number(dev_t slave) {
  unsigned m = major(slave);
  if (m < UNIX98_PTY_SLAVE_MAJOR || m >= UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) return -1;
  return long(m - UNIX98_PTY_SLAVE_MAJOR) * 256 + long(minor(slave));
}

std::string link_text(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string file_text(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "re")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// Whether a descriptor is a pty master, and of which number: its link names ptmx (the
// multiplexer under /dev, or its devpts instance's own), and its fdinfo has the index.
long master_number(const std::string& pid_dir, const char* fd) {
  std::string target = link_text(pid_dir + "/fd/" + fd);
  size_t slash = target.rfind('/');
  if (target.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "ptmx") != 0) return -1;
  std::string info = file_text(pid_dir + "/fdinfo/" + fd);
  size_t at = info.find(index_key);
  if (at == std::string::npos) return -1;
  return std::strtol(info.c_str() + at + index_key.size(), nullptr, 10);
}

bool holds_master(const std::string& pid_dir, long number) {
  DIR* fds = ::opendir((pid_dir + "/fd").c_str());
  if (!fds) return false;  // another user's, or ended
  bool found = false;
  while (!found)
    if (dirent* e = ::readdir(fds))
      found = is_number(e->d_name) && master_number(pid_dir, e->d_name) == number;
    else
      break;
  ::closedir(fds);
  return found;
}

// Anyone can name a process: its control characters are shown as ^X, never sent to the
// user's terminal as they are.
std::string visible(const std::string& name) {
  std::string out;
  for (char ch : name) {
    auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F) {
      out += '^';
      out += char(u ^ 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

process_run pty_master_holder(dev_t slave) {
  long number = pty_number(slave);
  if (number < 0) return {};
  std::vector<long> pids;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* e = ::readdir(proc))
      if (is_number(e->d_name)) pids.push_back(std::strtol(e->d_name, nullptr, 10));
    ::closedir(proc);
  }
  // The newest first: the program that made a pty is most often one started just before it,
  // and a look at every descriptor of every process takes milliseconds on a busy machine.
  std::sort(pids.begin(), pids.end(), std::greater<>());
  for (long pid : pids) {
    std::string dir = "/proc/" + std::to_string(pid);
    if (holds_master(dir, number)) return {pid, link_text(dir + "/exe"), file_text(dir + "/cmdline")};
  }
  return {};
}

std::string process_name(long pid) {
  std::string who = file_text("/proc/" + std::to_string(pid) + "/comm");
  while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) who.pop_back();
  return visible(who);
}

}  // namespace host
