// SPDX-License-Identifier: GPL-2.0-or-later
// The fleet as a process for its tests: its output read on pipes while it runs, a signal sent
// to it once its standard error shows a given text, its end awaited.
#pragma once

#include <string>
#include <vector>

namespace stationctl {
class fleet_child;
}

namespace test {

struct fleet_ended {
  int status = -1;  // 128 + N for a death by signal N; -1 when it did not end in time
  std::string out, err;
};

// program (the fleet) with args; once standard error holds send_at, the fleet gets sig.
fleet_ended run_fleet(const std::string& program, std::vector<std::string> args, int timeout_ms,
                      const std::string& send_at = "", int sig = 0);

// Reads what is waiting on the fleet's standard output and error. Once it is reaped that is
// all it wrote: a loop that stops when the fleet is reaped calls it last, since the fleet may
// write and end between the loop's last read and its reap.
void read_what_is_left(stationctl::fleet_child& fleet, std::string& out, std::string& err);

// Waits until the file at log_path (a station's --log) holds text, looking again only when it
// changes; false when the time ran out first.
bool wait_for_log(const std::string& log_path, const std::string& text, int timeout_ms);

// How many times what stands in text.
size_t occurrences(const std::string& text, const std::string& what);

}  // namespace test
