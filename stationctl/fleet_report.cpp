// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_report.h"

#include <algorithm>
#include <cstdio>

#include "host/com_mapping.h"
#include "stationctl/fleet_display.h"
#include "stationctl/json.h"

namespace stationctl {

namespace {

const char* outcome_word(fleet_outcome o) {
  switch (o) {
    case fleet_outcome::not_started: return "not started";
    case fleet_outcome::running: return "running";
    case fleet_outcome::done: return "done";
    case fleet_outcome::failed: return "failed";
    case fleet_outcome::interrupted: return "interrupted";
  }
  return "";
}

// The outcome as a script matches it: one word.
std::string outcome_token(fleet_outcome o) {
  std::string word = outcome_word(o);
  for (char& c : word)
    if (c == ' ') c = '_';
  return word;
}

bool ran(const fleet_station_run& r) { return r.outcome != fleet_outcome::not_started; }

std::string trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// The station's output as it is when it is one well-formed JSON object on one line; the
// program's contract promises exactly that, and anything else (a line cut short, a stray
// byte) must not break our own line: it goes in as a string.
bool one_object_line(const std::string& text) {
  return text.find('\n') == std::string::npos && json_object_well_formed(text);
}

std::string row(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t c = 0; c < cells.size(); ++c) {
    bool last = c + 1 == cells.size();
    line += cells[c];
    if (!last) line += std::string(widths[c] - cells[c].size() + 2, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

std::string fleet_table(const std::vector<fleet_station>& stations, const fleet_result& run) {
  std::vector<std::vector<std::string>> rows{{"STATION", "OUTCOME", "STATUS", "TIME", "REASON"}};
  size_t count[5] = {};
  for (size_t i = 0; i < stations.size(); ++i) {
    const fleet_station_run& r = run.runs[i];
    ++count[size_t(r.outcome)];
    std::string why = r.outcome == fleet_outcome::failed ? r.reason : "";
    if (r.outcome == fleet_outcome::interrupted) {
      why = r.step.empty() ? "" : "at " + r.step;
      if (r.left_unlocked) why += (why.empty() ? "" : "; ") + std::string("may be left unlocked");
    }
    rows.push_back({stations[i].name, outcome_word(r.outcome), r.status < 0 ? "-" : std::to_string(r.status),
                    ran(r) ? fleet_seconds(r.ended - r.started) : "-", why});
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& cells : rows)
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].size());
  std::string out;
  for (const auto& cells : rows) out += row(cells, widths);
  std::string tally;
  for (fleet_outcome o : {fleet_outcome::done, fleet_outcome::failed, fleet_outcome::interrupted,
                          fleet_outcome::not_started}) {
    if (count[size_t(o)] == 0) continue;
    tally += (tally.empty() ? "" : ", ") + std::to_string(count[size_t(o)]) + " " + outcome_word(o);
  }
  return out + tally + " of " + std::to_string(stations.size()) + " stations, in " +
         fleet_seconds(run.ended - run.started) + "\n";
}

std::string fleet_json_lines(const std::vector<fleet_station>& stations, const fleet_result& run) {
  std::string out;
  for (size_t i = 0; i < stations.size(); ++i) {
    const fleet_station_run& r = run.runs[i];
    std::string line = "{\"schema\":1,\"station\":" + json_string(stations[i].name) +
                       ",\"mapping\":" + json_string(host::com_mapping_shown(stations[i].mapping)) +
                       ",\"outcome\":" + json_string(outcome_token(r.outcome)) +
                       ",\"status\":" + (r.status < 0 ? "null" : std::to_string(r.status));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(r.ended - r.started).count());
    line += std::string(",\"seconds\":") + (ran(r) ? seconds : "null");
    if (r.outcome == fleet_outcome::failed || r.left_unlocked) line += ",\"reason\":" + json_string(r.reason);
    if (r.outcome == fleet_outcome::interrupted) line += ",\"step\":" + json_string(r.step);
    std::string result = trimmed(r.out);
    if (one_object_line(result))
      line += ",\"result\":" + result;
    else if (!result.empty())
      line += ",\"output\":" + json_string(r.out);
    out += line + "}\n";
  }
  return out;
}

std::string fleet_warnings(const std::vector<fleet_station>& stations, const fleet_result& run) {
  std::string out;
  for (size_t i = 0; i < stations.size(); ++i)
    if (run.runs[i].left_unlocked)
      out += "stationctl: " + stations[i].name + " (" + host::com_mapping_shown(stations[i].mapping) +
             "): a second signal ended it at once: the station may be left unlocked\n";
  return out;
}

std::string fleet_outputs(const std::vector<fleet_station>& stations, const fleet_result& run) {
  std::string out;
  for (size_t i = 0; i < stations.size(); ++i) {
    if (run.runs[i].out.empty()) continue;
    out += "== " + stations[i].name + " ==\n" + run.runs[i].out;
    if (out.back() != '\n') out += '\n';
    out += '\n';
  }
  return out;
}

int fleet_exit_status(const fleet_result& run) {
  int worst = 0;
  bool all_done = true;
  for (const fleet_station_run& r : run.runs) {
    if (r.outcome != fleet_outcome::done) all_done = false;
    if (r.outcome == fleet_outcome::failed) worst = std::max(worst, r.status);
  }
  if (all_done) return 0;
  return worst > 0 ? worst : 128 + (run.stop_signal != 0 ? run.stop_signal : 0);
}

}  // namespace stationctl
