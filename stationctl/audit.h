// SPDX-License-Identifier: GPL-2.0-or-later
// The audit trail: every change apply or set makes, one JSON line each, appended to a file
// that only its owner can read (created with mode 0600, its directory 0700).
//
// A line is written as soon as the command behind it has run, so a run that is cut short still
// leaves what it did: {"schema":1,"time":...,"port":...,"serial":...,"setting":...,"old":...,
// "new":...,"outcome":...}, the "audit" of share/kirsa/stationctl-1.schema.json, with the
// values as the JSON report writes them (old null when the report did not show it); outcome
// "confirmed" (the station confirmed every line), "not_confirmed" (it did not; the command's
// later lines were not sent), "interrupted" (a signal came between two of its lines), "stored"
// (it confirmed the line that stores the change, and the rest was cut short) or, after the
// final report, "not_taken" (confirmed, but the report shows another value, then in old).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stationctl {

// The default file: $XDG_STATE_HOME/stationctl/audit.jsonl, or ~/.local/state/stationctl/...;
// empty when neither XDG_STATE_HOME nor HOME is set.
std::string default_audit_path();

class audit_trail {
 public:
  audit_trail() = default;
  ~audit_trail();
  audit_trail(const audit_trail&) = delete;
  audit_trail& operator=(const audit_trail&) = delete;

  // Opens path for appending, making its directory when it is the default one; false with a
  // message in error. Only a regular file (or a new one) is taken, never through a symbolic
  // link nor with a second name (a hard link), and only on a file system with room. A new
  // trail is made 0600; an old one that others could read or write is made 0600 with a notice
  // in warnings (refused when that cannot be done). A folder that others can write is taken
  // with a line in warnings: they could replace the trail.
  bool open(const std::string& path, bool make_directory, std::string& error, std::vector<std::string>& warnings);
  // setting indexes setting_defs.
  void record(const std::string& port, const std::string& serial, int setting, std::optional<int> old_value,
              int new_value, const std::string& outcome);
  // Why a line could not be written (the first time it happened), or empty.
  const std::string& write_error() const { return write_error_; }

 private:
  int fd_ = -1;
  std::string path_, write_error_;
};

}  // namespace stationctl
