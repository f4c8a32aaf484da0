// SPDX-License-Identifier: GPL-2.0-or-later
// The fleet as a process for its tests: its output read on pipes while it runs, a signal sent
// to it once its standard error shows a given text, its end awaited.
#pragma once

#include <string>
#include <vector>

namespace test {

struct fleet_ended {
  int status = -1;  // 128 + N for a death by signal N; -1 when it did not end in time
  std::string out, err;
};

// program (the fleet) with args; once standard error holds send_at, the fleet gets sig.
fleet_ended run_fleet(const std::string& program, std::vector<std::string> args, int timeout_ms,
                      const std::string& send_at = "", int sig = 0);

// Waits until the file at log_path (a station's --log) holds text, looking again only when it
// changes; false when the time ran out first.
bool wait_for_log(const std::string& log_path, const std::string& text, int timeout_ms);

// How many times what stands in text.
size_t occurrences(const std::string& text, const std::string& what);

}  // namespace test
