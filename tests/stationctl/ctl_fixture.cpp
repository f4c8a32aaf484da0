// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/stationctl/ctl_fixture.h"

#include "tests/stationctl/ctl_files.h"

namespace test {

std::string ctl_test::audit_text() const { return file_text(dir->file("stationctl/audit.jsonl")); }

std::vector<std::string> sent_lines(const wire_log& log) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : log.text()) {
    cur += c;
    if (c == '\r') {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

}  // namespace test
