// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "host/com_mapping.h"
#include "host/signals.h"
#include "stationcfg/command_runner.h"
#include "stationctl/command_line.h"
#include "stationctl/fleet.h"
#include "stationctl/fleet_child.h"
#include "stationctl/fleet_display.h"
#include "stationctl/fleet_report.h"
#include "stationctl/fleet_run.h"
#include "stationctl/fleet_stations.h"
#include "stationctl/json.h"
#include "stationctl/run.h"
#include "stationctl/session.h"

namespace stationctl {

namespace {

constexpr const char* program_name = "stationctl";

constexpr const char* usage_text =
    "usage: stationctl --stations FILE [-j N] [--json] [OPTIONS] COMMAND ...\n"
    "  runs COMMAND (report, save DIR, apply FILE [--dry-run] or set KEY=VALUE...) on every\n"
    "  station of FILE, one \"NAME MAPPING [PASSWORD-FILE]\" a line with # comments, at most N\n"
    "  at once (default: all of them); save DIR writes DIR/NAME.profile for each station.\n"
    "  OPTIONS are those of one station's run but --line and --progress-fd (see stationctl --help).\n";

int usage(const invocation& inv, const std::string& why) {
  std::cerr << program_name << ": " << why << "\n" << usage_text;
  if (inv.json) std::cout << error_json(status_usage, why) << std::flush;
  return EXIT_FAILURE;
}

// The command line as one station's is read, by the same parser: a fleet takes exactly the
// commands and options one station does, and its own (--stations, -j). Returns an exit status
// when there is nothing to run.
std::optional<int> parse(int argc, char** argv, invocation& inv) {
  std::string error;
  if (!parse_command_line(argc, argv, inv, error)) return usage(inv, error);
  if (inv.help) {
    std::cout << usage_text;
    return EXIT_SUCCESS;
  }
  if (inv.stations_file.empty()) return usage(inv, "--stations needs a file");
  return std::nullopt;
}

bool unlocks(const invocation& inv) {
  return inv.command == command_kind::set || (inv.command == command_kind::apply && !inv.dry_run);
}

// Nothing may ask for a password on the terminal fifty times at once: every station that
// unlocks must have its password from a file or from STATION_PASSWORD.
std::vector<std::string> password_problems(const invocation& cl, const fleet_stations& file) {
  std::vector<std::string> out;
  if (!unlocks(cl) || !cl.password_file.empty() || std::getenv("STATION_PASSWORD")) return out;
  const char* command = cl.command == command_kind::set ? "set" : "apply";
  for (const fleet_station& s : file.stations)
    if (s.password_file.empty())
      out.push_back(cl.stations_file + ":" + std::to_string(s.line) + ": \"" + s.name + "\" has no password file, " +
                    command + " needs one (or --password-file, or STATION_PASSWORD)");
  return out;
}

// STATION_PASSWORD moved out of the environment into a file in memory that only our children
// get (as fleet_password_fd): the fleet's environment is readable for as long as it runs, and
// every child would inherit it. -1 when there is none to move, or nothing unlocks.
int password_in_memory(const invocation& cl) {
  char* env = std::getenv("STATION_PASSWORD");
  if (!env || !unlocks(cl) || !cl.password_file.empty()) return -1;
  size_t length = std::strlen(env);
  int fd = fleet_memory_file({env, length});
  stationcfg::wipe(env, length);
  ::unsetenv("STATION_PASSWORD");
  return fd;
}

// A mapping that shows otherwise than it is written hides a secret (a simulated station's
// password): it goes to the station on fleet_line_fd, never on its command line.
bool holds_a_secret(const std::string& mapping) { return host::com_mapping_shown(mapping) != mapping; }

std::vector<std::string> station_args(const invocation& cl, const fleet_station& s, int password_fd) {
  const invocation& inv = cl;
  std::vector<std::string> a{program_name};
  if (holds_a_secret(s.mapping)) a.insert(a.end(), {"--line-file", "/dev/fd/" + std::to_string(fleet_line_fd)});
  else a.insert(a.end(), {"--line", s.mapping});
  std::string password = s.password_file.empty() ? inv.password_file : s.password_file;
  if (password.empty() && password_fd >= 0) password = "/dev/fd/" + std::to_string(fleet_password_fd);
  if (!password.empty()) a.insert(a.end(), {"--password-file", password});
  if (!inv.audit_file.empty()) a.insert(a.end(), {"--audit", inv.audit_file});
  a.insert(a.end(), {"--progress-fd", std::to_string(fleet_progress_fd)});
  // Its object goes into its line of the fleet's JSON.
  if (inv.json) a.push_back("--json");
  switch (inv.command) {
    case command_kind::report: a.push_back("report"); break;
    case command_kind::save: a.insert(a.end(), {"save", inv.file + "/" + s.name + ".profile"}); break;
    case command_kind::apply:
      a.insert(a.end(), {"apply", inv.file});
      if (inv.dry_run) a.push_back("--dry-run");
      break;
    case command_kind::set:
      a.push_back("set");
      a.insert(a.end(), inv.assignments.begin(), inv.assignments.end());
      break;
  }
  return a;
}

// The profile or the settings read once, as each station would read them: a refusal is one
// message rather than one per station. Empty when there is none.
std::string command_refused(const invocation& inv) {
  if (inv.command != command_kind::apply && inv.command != command_kind::set) return {};
  profile wanted;
  std::string error;
  return read_wanted(inv, wanted, error) ? std::string() : error;
}

}  // namespace

int fleet_program(int argc, char** argv, const std::string& station_program) {
  invocation cl;
  if (auto status = parse(argc, argv, cl)) return *status;
  // Nothing run: each reason on standard error, and with --json all of them in the error object.
  auto refused = [&cl](const std::vector<std::string>& reasons) {
    std::string all;
    for (const std::string& r : reasons) {
      std::cerr << program_name << ": " << r << "\n";
      all += (all.empty() ? "" : "; ") + r;
    }
    if (cl.json) std::cout << error_json(status_usage, all) << std::flush;
    return EXIT_FAILURE;
  };
  // The stations file first: nothing else is read or made for a run that cannot be.
  fleet_stations file = fleet_stations_read(cl.stations_file);
  if (!file.refusals.empty()) return refused(file.refusals);
  if (std::string error = command_refused(cl); !error.empty()) return refused({error});
  for (const std::string& p : password_problems(cl, file)) file.refusals.push_back(p);
  if (!file.refusals.empty()) return refused(file.refusals);
  if (cl.command == command_kind::save && ::mkdir(cl.file.c_str(), 0777) != 0 && errno != EEXIST)
    return refused({cl.file + ": " + std::strerror(errno)});
  if (!host::signals_install()) return refused({std::string("cannot watch for signals: ") + std::strerror(errno)});
  // A reader of our output that goes away must not take the fleet down with its stations
  // still running; the stations get the default action back.
  ::signal(SIGPIPE, SIG_IGN);

  // No core file while the password is in memory, in the fleet as in every station.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  fleet_plan plan;
  plan.password_fd = password_in_memory(cl);
  plan.stations = file.stations;
  plan.program = station_program;
  plan.args = [&](const fleet_station& s) { return station_args(cl, s, plan.password_fd); };
  plan.line_text = [](const fleet_station& s) { return holds_a_secret(s.mapping) ? s.mapping : std::string(); };
  plan.jobs = cl.jobs;
  auto display = fleet_display_for(STDERR_FILENO, plan.stations);
  fleet_result result =
      fleet_run(plan, {host::signals_fd(), host::signals_caught, host::signals_ending_count}, *display);
  display->close();
  std::cerr << fleet_warnings(plan.stations, result);
  std::cout << (cl.json ? fleet_json_lines(plan.stations, result)
                        : fleet_outputs(plan.stations, result) + fleet_table(plan.stations, result));
  std::cout.flush();
  if (result.stop_signal != 0) host::signals_die(result.stop_signal);
  return fleet_exit_status(result);
}

int fleet_main(int argc, char** argv) { return fleet_program(argc, argv, "/proc/self/exe"); }

}  // namespace stationctl
