// SPDX-License-Identifier: GPL-2.0-or-later
// Machine tests of stationctl: its run on the console's machine on the virtual clock, with
// simulated stations on COM1 and COM2 of which one at a time is listed in the BIOS, so that a
// test can work on one station, then on the other, with each keeping its settings.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "stationctl/command_line.h"
#include "stationctl/run.h"
#include "tests/stationcfg/link_fixture.h"
#include "tests/support/json_schema.h"
#include "tests/support/process_helpers.h"

namespace test {

class ctl_test : public link_test {
 protected:
  void SetUp() override {
    link_test::SetUp();
    dir = std::make_unique<scratch_dir>("stationctl");
    ::setenv("XDG_STATE_HOME", dir->path().c_str(), 1);
  }
  void TearDown() override {
    // Whatever the test did, the audit trail it left is the schema's.
    if (std::string trail = audit_text(); !trail.empty()) {
      EXPECT_TRUE(matches_schema(trail, "audit"));
    }
    drop_saved_screen();
    ::unsetenv("STATION_PASSWORD");
    link_test::TearDown();
  }

  struct result {
    int status;
    std::string out, err;
  };
  // The schema's definition of what the command prints with --json.
  static std::string json_definition(const stationctl::invocation& inv, int status) {
    bool result_or_error = inv.command == stationctl::command_kind::report || inv.command == stationctl::command_kind::save;
    if (result_or_error && status != 0) return "error";
    if (inv.command == stationctl::command_kind::report) return "report";
    if (inv.command == stationctl::command_kind::save) return "save";
    return inv.dry_run ? "dry_run" : "change";
  }
  // stationctl with these arguments, the password in STATION_PASSWORD (none when empty); what
  // it prints with --json is checked against the schema.
  static result run(const std::vector<std::string>& args, const std::string& password = "123456") {
    std::vector<std::string> words = {"stationctl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    stationctl::invocation inv;
    std::string error;
    if (!stationctl::parse_command_line(int(words.size()), argv.data(), inv, error)) return {1, "", error};
    if (password.empty()) ::unsetenv("STATION_PASSWORD");
    else ::setenv("STATION_PASSWORD", password.c_str(), 1);
    stationctl::prepared prep;
    if (int s = stationctl::prepare(inv, prep, error)) return {s, "", error};
    drop_saved_screen();
    result r{0, "", ""};
    r.status = stationctl::run_station(inv, prep, r.out, r.err);
    if (inv.json && !r.out.empty()) {
      EXPECT_TRUE(matches_schema(r.out, json_definition(inv, r.status)));
    }
    return r;
  }

  // Makes station com (1 or 2) the only one the BIOS lists.
  void use_station(int com) {
    for (int c = 1; c <= 2; ++c)
      pc::set_bda_word(uint16_t(pc::bda_com_base + 2 * (c - 1)), c == com ? com_ports[c - 1].base : 0);
  }

  std::string audit_text() const;

  std::unique_ptr<scratch_dir> dir;
};

// The command lines among what the UART sent: every line ended by CR, the line end included.
std::vector<std::string> sent_lines(const wire_log& log);

}  // namespace test
