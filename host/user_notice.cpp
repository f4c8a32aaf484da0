// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/user_notice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/terminal.h"
#include "pc/machine.h"
#include "pc/trace.h"

namespace host {

namespace {

struct notices {
  std::vector<std::string> told;
  std::vector<std::string> kept;
};

// Never destroyed: notices may come from wires shut during static destruction.
notices& state() {
  static auto* s = new notices;
  return *s;
}

bool stderr_on_screen() {
  if (!terminal_active()) return false;
  struct stat a, b;
  return fstat(STDERR_FILENO, &a) == 0 && fstat(terminal_fd(), &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

}  // namespace

void notice_user(const std::string& text) {
  auto& s = state();
  if (std::find(s.told.begin(), s.told.end(), text) != s.told.end()) return;
  s.told.push_back(text);
  if (pc::powered() && pc::tracing()) pc::trace_note(pc::now_us(), text);
  if (stderr_on_screen())
    s.kept.push_back(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void notices_flush() {
  auto& s = state();
  for (const auto& text : s.kept) std::fprintf(stderr, "%s\n", text.c_str());
  s.kept.clear();
}

const std::vector<std::string>& notices_told() { return state().told; }

}  // namespace host
