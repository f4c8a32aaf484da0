// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl: a Кирса station's settings from a script, on the console's own station code.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/boot.h"
#include "host/com_mapping.h"
#include "host/ports_file.h"
#include "host/serial_list.h"
#include "host/signals.h"
#include "pc/machine.h"
#include "pc/dos.h"
#include "stationctl/command_line.h"
#include "stationctl/fleet.h"
#include "stationctl/json.h"
#include "stationctl/run.h"
#include "stationctl/session.h"
#include "stationsim/config.h"
#include "stationsim/options.h"
#include "stationsim/sim_wire.h"

namespace {

void say(FILE* f, const std::string& text) {
  if (!text.empty()) std::fputs(text.c_str(), f);
  std::fflush(f);
}

// What makes a --line mapping mean no line at all (a network address of the wrong form,
// simulated-station options it does not have): the command line's fault, told before any
// password is asked or line opened. Empty for a mapping that may work; a device that is not
// there is a station not found, as on the console.
std::string line_problem(const std::string& line) {
  host::com_setting setting = host::com_parse(1, line.c_str());
  std::string why;
  if (setting.kind == host::com_kind::invalid) {
    why = setting.problem;
  } else if (setting.kind == host::com_kind::sim) {
    stationsim::station_config config;
    stationsim::apply_option_list(config, setting.target, why);
  }
  // Named as the messages name mappings, a simulated station's password hidden.
  return why.empty() ? "" : "--line " + host::com_mapping_shown(line) + ": " + why;
}

constexpr const char* see_help = " (see stationctl --help)";

// A command line or a file that does not do: the reason on standard error, and with --json the
// error object on standard output, where a script reads its result.
int usage_error(const stationctl::invocation& inv, const std::string& why, const char* hint = "") {
  std::fprintf(stderr, "stationctl: %s%s\n", why.c_str(), hint);
  if (inv.json) say(stdout, stationctl::error_json(stationctl::status_usage, why));
  return stationctl::status_usage;
}

// No core file while the password is in memory: it would hold copies of it.
void no_core_dumps() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main(int argc, char** argv) {
  // Named as its messages name it, also when a fleet runs it as /proc/self/exe: a program that
  // finds it holding a line names the process by this.
  ::prctl(PR_SET_NAME, "stationctl", 0, 0, 0);
  stationctl::invocation inv;
  std::string error;
  bool parsed = stationctl::parse_command_line(argc, argv, inv, error);
  // A stations file: the fleet, which runs this program again for each of its stations.
  if (!inv.stations_file.empty()) return stationctl::fleet_main(argc, argv);
  if (!parsed) return usage_error(inv, error, see_help);
  if (!stationctl::read_line_file(inv, error)) return usage_error(inv, error);
  if (inv.help) {
    say(stdout, stationctl::usage_text());
    return stationctl::status_done;
  }
  if (inv.version) {
    say(stdout, std::string("stationctl ") + KIRSA_VERSION + "\n");
    return stationctl::status_done;
  }
  if (inv.list) return host::list_devices("stationctl", stationctl::status_usage);
  if (!inv.line.empty()) {
    if (std::string why = line_problem(inv.line); !why.empty()) return usage_error(inv, why, see_help);
  }
  no_core_dumps();
  static stationctl::prepared prep;
  int prepared = stationctl::prepare(inv, prep, error);
  for (const std::string& w : prep.warnings) std::fprintf(stderr, "stationctl: %s\n", w.c_str());
  if (prepared != stationctl::status_done) return usage_error(inv, error);
  if (!inv.line.empty()) {
    // COM1 only: a station found elsewhere would not be the one meant.
    ::setenv("COM1", inv.line.c_str(), 1);
    for (const char* off : {"COM2", "COM3", "COM4"}) ::setenv(off, "none", 1);
  }
  host::boot_options options;
  options.program = "stationctl";
  options.terminal = false;
  options.make_sim = stationsim::make_wire;
  options.signals_between_steps = true;
  options.last_words = stationctl::last_words;
  host::boot(options);
  inv.status_line = ::isatty(STDERR_FILENO) == 1;

  std::string out, err;
  int status = stationctl::run_station(inv, prep, out, err);
  say(stdout, out);
  say(stderr, err);
  // Ended by a signal between two steps: the program dies of it, so that whoever started it
  // (a shell's loop, the fleet) sees the signal.
  if (int sig = stationctl::interruption()) {
    pc::run_exit_handlers();
    host::signals_die(sig);
  }
  // Through the machine's clean-up, as the console ends.
  pc::dos_exit(status);
}
