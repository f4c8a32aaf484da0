// SPDX-License-Identifier: GPL-2.0-or-later
// One station's run.
#include "stationctl/run.h"

#include <unistd.h>

#include <ctime>

#include "host/boot.h"
#include "host/com_mapping.h"
#include "host/printable.h"
#include "stationcfg/command_runner.h"
#include "stationcfg/state.h"
#include "stationctl/changes.h"
#include "stationctl/descriptor.h"
#include "stationctl/fleet_stations.h"
#include "stationctl/json.h"
#include "stationctl/profile_file.h"
#include "stationctl/profile_reader.h"
#include "stationctl/progress.h"
#include "stationctl/report_output.h"
#include "stationctl/session.h"

namespace stationctl {

namespace {

std::string dry_run_json(int status, const std::vector<std::string>& differ) {
  return "{\"schema\":1,\"status\":" + std::to_string(status) + ",\"differ\":" + json_strings(differ) + "}\n";
}

bool sends_changes(const invocation& inv) {
  return inv.command == command_kind::set || (inv.command == command_kind::apply && !inv.dry_run);
}

}  // namespace

bool read_wanted(const invocation& inv, profile& wanted, std::string& error) {
  if (inv.command == command_kind::apply) {
    std::string text;
    return read_file(inv.file, text, error) && read_profile(text, inv.file, wanted, error);
  }
  for (const std::string& a : inv.assignments) {
    size_t eq = a.find('=');
    std::string reason;
    if (eq == std::string::npos) reason = "expected KEY=VALUE";
    else parse_setting(a.substr(0, eq), a.substr(eq + 1), wanted, reason);
    if (!reason.empty()) {
      error = "set " + host::printable(a) + ": " + reason;
      return false;
    }
  }
  return true;
}

bool read_line_file(invocation& inv, std::string& error) {
  if (inv.line_file.empty()) return true;
  std::string text;
  if (!read_file(inv.line_file, text, error)) return false;
  std::string line = text.substr(0, text.find('\n'));
  stationcfg::wipe(text.data(), text.size());
  if (!line.empty() && line.back() == '\r') line.pop_back();
  bool ok = !line.empty() && line.size() <= mapping_size_max;
  if (!ok)
    error = "--line-file " + inv.line_file + ": " +
            (line.empty() ? std::string("no mapping on its first line")
                          : "a mapping of more than " + std::to_string(mapping_size_max) + " bytes");
  else
    inv.line = line;
  stationcfg::wipe(line.data(), line.size());
  return ok;
}

namespace {

// What the run has to say so far, for last words: its command, and its output (with its JSON
// result, once that is made).
struct run_output {
  const invocation* inv = nullptr;
  std::string* out = nullptr;
  bool has_result = false;
} said;

// The JSON result, once, into out.
void add_result(std::string& out, const std::string& json) {
  out += json;
  said.has_result = true;
}

// The --line mapping as messages, the audit trail and profiles show it: a simulated station's
// password is never written out.
std::string line_named(const invocation& inv) { return host::com_mapping_shown(inv.line); }

// The port as the audit trail and a profile name it: with its mapping, so that the lines of
// many stations, each on its own COM1, tell them apart.
std::string port_named(const invocation& inv) {
  return connected_port() + (inv.line.empty() ? "" : " (" + line_named(inv) + ")");
}

// The changes of apply and set, on the connected station; its report is in param_table.
int change_station(const invocation& inv, prepared& p, std::string& out, std::string& reason) {
  std::vector<difference> diffs = differences(p.wanted, reported_settings());
  if (inv.dry_run) {
    std::vector<std::string> names;
    for (const difference& d : diffs) names.push_back(setting_defs[size_t(d.setting)].name);
    if (inv.json) add_result(out, dry_run_json(status_done, names));
    else out += differences_text(diffs);
    return status_done;
  }
  apply_outcome outcome;
  if (!diffs.empty()) {
    outcome.status = unlock_station(p.password, outcome.reason);
    stationcfg::wipe(p.password, sizeof p.password);
    // The changes' old values and the channels they keep come from the report unlocking gave.
    if (outcome.status == status_done && !interruption() && !make_report_readable(outcome.reason))
      outcome.status = status_not_taken;
    if (outcome.status == status_done) {
      outcome = apply_differences(p.wanted, diffs, p.audit, port_named(inv), reported_serial());
    } else if (interruption()) {
      std::string why = "interrupted by " + signal_name(interruption()) + " before any change was sent";
      outcome.status = 128 + interruption();
      outcome.reason = outcome.reason.empty() ? why : outcome.reason + "; " + why;
    }
  }
  if (!p.audit.write_error().empty()) {
    if (outcome.status == status_done) outcome.status = status_audit_failed;
    if (!outcome.reason.empty()) reason += outcome.reason + "\n";
    outcome.reason = "the audit trail could not be written (" + p.audit.write_error() +
                     "): the changes were made, with no record of them";
  }
  if (inv.json) add_result(out, outcome_json(outcome));
  else if (outcome.status == status_done || outcome.status == status_audit_failed) out += differences_text(diffs);
  reason += outcome.reason;
  return outcome.status;
}

}  // namespace

prepared::~prepared() { stationcfg::wipe(password, sizeof password); }

int prepare(const invocation& inv, prepared& p, std::string& error) {
  stationcfg::wipe(p.password, sizeof p.password);
  if (inv.command == command_kind::save) return check_write_target(inv.file, error) ? status_done : status_usage;
  if (inv.command != command_kind::apply && inv.command != command_kind::set) return status_done;
  if (!read_wanted(inv, p.wanted, error)) return status_usage;
  if (!sends_changes(inv)) return status_done;
  std::string path = inv.audit_file.empty() ? default_audit_path() : inv.audit_file;
  if (path.empty()) {
    error = "no audit trail: set XDG_STATE_HOME or HOME, or give --audit FILE";
    return status_usage;
  }
  if (!p.audit.open(path, inv.audit_file.empty(), error, p.warnings)) return status_usage;
  if (!obtain_password(inv.password_file, p.password, error, p.warnings)) return status_usage;
  return status_done;
}

int run_station(const invocation& inv, prepared& p, std::string& out, std::string& err) {
  said = {&inv, &out, false};
  const std::string ports = inv.line.empty() ? "COM1-COM4" : "COM1";
  progress_setup(inv.progress_fd, inv.status_line, ports);
  start_console();
  bool found = connect_station(ports);
  stop_if_asked();
  int status = status_done;
  std::string reason;
  if (!found) {
    status = status_no_station;
    reason = "no station found on " + (inv.line.empty() ? ports : ports + " (" + line_named(inv) + ")");
    // The ports that could not even be opened say why, on the line a caller takes as the
    // reason: each of them, in the order searched, so that none is blamed for another.
    std::string why;
    for (const std::string& failure : host::boot_port_failures())
      if (why.find(failure) == std::string::npos) why += (why.empty() ? "" : "; ") + failure;
    if (!why.empty()) reason += ": " + why;
  } else if (!interruption() && !make_report_readable(reason)) {
    status = status_not_taken;
  }
  if (interruption()) {
    status = 128 + interruption();
    reason = "interrupted by " + signal_name(interruption()) + (found ? " before anything was sent" : " during the search");
  }
  if (status != status_done) {
    if (inv.json && (inv.command == command_kind::apply || inv.command == command_kind::set)) {
      apply_outcome none;
      none.status = status;
      add_result(out, inv.dry_run ? dry_run_json(status, {}) : outcome_json(none));
    }
  } else {
    switch (inv.command) {
      case command_kind::report: out += inv.json ? report_json() : report_text(); break;
      case command_kind::save: {
        profile_origin origin{reported_model(), reported_serial(), port_named(inv), std::time(nullptr)};
        if (!write_file_atomically(inv.file, profile_text(reported_settings(), origin), reason))
          status = status_usage;
        else if (inv.json)
          out += saved_json(inv.file);
        break;
      }
      case command_kind::apply:
      case command_kind::set: status = change_station(inv, p, out, reason); break;
    }
  }
  // Not needed any more, used or not (nothing differed, the station was not found).
  stationcfg::wipe(p.password, sizeof p.password);
  if (found) release_station();
  progress_step("done", 0);
  progress_clear();
  if (status > 128) reason += found ? "; the station was let go as the console leaves it" : "";
  // A run asked for JSON that has no result to print (a report or a save that failed) prints
  // the error object.
  if (inv.json && out.empty() && status != status_done) out += error_json(status, reason);
  if (!reason.empty()) {
    size_t at = 0;
    for (size_t nl; (nl = reason.find('\n', at)) != std::string::npos; at = nl + 1)
      err += "stationctl: " + reason.substr(at, nl - at) + "\n";
    err += "stationctl: " + reason.substr(at) + "\n";
  }
  said = {};
  return status;
}

void last_words(int sig) {
  bool unlocked = stationcfg::unlocked == 1;
  apply_outcome changes = changes_ended_at_once(sig);
  progress_clear();
  if (said.out) {
    std::string out = *said.out;
    const invocation& inv = *said.inv;
    bool changing = inv.command == command_kind::apply || inv.command == command_kind::set;
    if (inv.json && changing && !said.has_result) out += inv.dry_run ? dry_run_json(128 + sig, {}) : outcome_json(changes);
    write_all(STDOUT_FILENO, out);
  }
  write_all(STDERR_FILENO, unlocked ? "stationctl: a second signal: ending at once; the station may be left unlocked\n"
                                    : "stationctl: a second signal: ending at once, without letting the station go\n");
  if (unlocked) progress_left_unlocked();
}

}  // namespace stationctl
