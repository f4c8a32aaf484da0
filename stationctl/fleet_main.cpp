#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "host/signals.h"
#include "stationctl/fleet.h"
#include "stationctl/fleet_child.h"
#include "stationctl/fleet_display.h"
#include "stationctl/fleet_report.h"
#include "stationctl/fleet_run.h"
#include "stationctl/fleet_stations.h"

namespace stationctl {

namespace {

constexpr const char* program_name = "stationctl";

constexpr const char* usage_text =
    "usage: stationctl --stations FILE [-j N] [--json] [--audit FILE] [--password-file FILE] COMMAND ...\n"
    "  COMMAND is report, save DIR, apply PROFILE [--dry-run] or set KEY=VALUE...,\n"
    "  run on every station of FILE (one \"NAME MAPPING [PASSWORD-FILE]\" a line, # comments),\n"
    "  at most N at once (default: all); save DIR writes DIR/NAME.profile for each station.\n";

struct fleet_command_line {
  std::string stations_file, audit, password_file;
  size_t jobs = 0;
  bool json = false;
  std::string command;
  std::vector<std::string> args;
};

// The commands a fleet runs, with how many arguments each takes.
struct command_shape {
  const char* name;
  size_t min_args, max_args;
  bool unlocks;  // needs the station's password
};
constexpr command_shape commands[] = {
    {"report", 0, 0, false},
    {"save", 1, 1, false},
    {"apply", 1, 2, true},
    {"set", 1, size_t(-1), true},
};

int usage(const std::string& why) {
  std::cerr << program_name << ": " << why << "\n" << usage_text;
  return EXIT_FAILURE;
}

bool jobs_value(const char* text, size_t& jobs) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > 100000) return false;
  jobs = size_t(n);
  return true;
}

// The fleet's options come before the command; --json is taken wherever it is. Returns an
// exit status on a usage error, or nothing.
std::optional<int> parse(int argc, char** argv, fleet_command_line& cl) {
  int i = 1;
  auto value = [&](std::string& into) {
    if (i + 1 >= argc) return false;
    into = argv[++i];
    return true;
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a.empty() || a[0] != '-') break;
    std::string text;
    if (a == "--stations") {
      if (!value(cl.stations_file)) return usage("--stations needs a file");
    } else if (a.starts_with("--stations=")) {
      cl.stations_file = a.substr(11);
    } else if (a == "-j" || a == "--jobs") {
      if (!value(text) || !jobs_value(text.c_str(), cl.jobs)) return usage(a + " needs a number of stations, 1 or more");
    } else if (a.starts_with("-j") && a.size() > 2) {
      if (!jobs_value(a.c_str() + 2, cl.jobs)) return usage("-j needs a number of stations, 1 or more");
    } else if (a == "--json") {
      cl.json = true;
    } else if (a == "--audit") {
      if (!value(cl.audit)) return usage("--audit needs a file");
    } else if (a == "--password-file") {
      if (!value(cl.password_file)) return usage("--password-file needs a file");
    } else if (a == "--line" || a == "--progress-fd") {
      return usage(a + " is not for a fleet: each station's line is on its line of the stations file");
    } else if (a == "-h" || a == "--help") {
      std::cout << usage_text;
      return EXIT_SUCCESS;
    } else {
      return usage("unknown option " + a);
    }
  }
  if (cl.stations_file.empty()) return usage("--stations needs a file");
  if (i >= argc) return usage("a command is missing");
  cl.command = argv[i++];
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      cl.json = true;
    else
      cl.args.push_back(argv[i]);
  }
  for (const command_shape& c : commands) {
    if (cl.command != c.name) continue;
    if (cl.args.size() < c.min_args || cl.args.size() > c.max_args)
      return usage("wrong arguments for " + cl.command);
    return std::nullopt;
  }
  return usage("unknown command " + cl.command);
}

bool needs_password(const fleet_command_line& cl) {
  for (const command_shape& c : commands)
    if (cl.command == c.name && c.unlocks)
      return !(cl.command == "apply" && cl.args.size() == 2 && cl.args[1] == "--dry-run");
  return false;
}

// Nothing may ask for a password on the terminal fifty times at once: every station that
// unlocks must have its password from a file or from STATION_PASSWORD.
std::vector<std::string> password_problems(const fleet_command_line& cl, const fleet_stations& file) {
  std::vector<std::string> out;
  if (!needs_password(cl) || !cl.password_file.empty() || std::getenv("STATION_PASSWORD")) return out;
  for (const fleet_station& s : file.stations)
    if (s.password_file.empty())
      out.push_back(cl.stations_file + ":" + std::to_string(s.line) + ": \"" + s.name + "\" has no password file, " +
                    cl.command + " needs one (or --password-file, or STATION_PASSWORD)");
  return out;
}

std::vector<std::string> station_args(const fleet_command_line& cl, const fleet_station& s) {
  std::vector<std::string> a{program_name, "--line", s.mapping};
  const std::string& password = s.password_file.empty() ? cl.password_file : s.password_file;
  if (!password.empty()) a.insert(a.end(), {"--password-file", password});
  if (!cl.audit.empty()) a.insert(a.end(), {"--audit", cl.audit});
  a.insert(a.end(), {"--progress-fd", std::to_string(fleet_progress_fd)});
  if (cl.json) a.push_back("--json");
  a.push_back(cl.command);
  for (const std::string& arg : cl.args) a.push_back(cl.command == "save" ? arg + "/" + s.name + ".profile" : arg);
  return a;
}

}  // namespace

int fleet_program(int argc, char** argv, const std::string& station_program) {
  fleet_command_line cl;
  if (auto status = parse(argc, argv, cl)) return *status;
  fleet_stations file = fleet_stations_read(cl.stations_file);
  for (const std::string& p : password_problems(cl, file)) file.refusals.push_back(p);
  if (!file.refusals.empty()) {
    for (const std::string& r : file.refusals) std::cerr << program_name << ": " << r << "\n";
    return EXIT_FAILURE;
  }
  if (cl.command == "save" && ::mkdir(cl.args[0].c_str(), 0777) != 0 && errno != EEXIST) {
    std::cerr << program_name << ": " << cl.args[0] << ": " << std::strerror(errno) << "\n";
    return EXIT_FAILURE;
  }
  if (!host::signals_install()) {
    std::cerr << program_name << ": cannot watch for signals: " << std::strerror(errno) << "\n";
    return EXIT_FAILURE;
  }
  // A reader of our output that goes away must not take the fleet down with its stations
  // still running; the stations get the default action back.
  ::signal(SIGPIPE, SIG_IGN);

  fleet_plan plan;
  plan.stations = file.stations;
  plan.program = station_program;
  plan.args = [&](const fleet_station& s) { return station_args(cl, s); };
  plan.jobs = cl.jobs;
  auto display = fleet_display_for(STDERR_FILENO, plan.stations);
  fleet_result result = fleet_run(plan, {host::signals_fd(), host::signals_caught}, *display);
  display->close();
  std::cout << (cl.json ? fleet_json_lines(plan.stations, result)
                        : fleet_outputs(plan.stations, result) + fleet_table(plan.stations, result));
  std::cout.flush();
  if (result.stop_signal != 0) host::signals_die(result.stop_signal);
  return fleet_exit_status(result);
}

int fleet_main(int argc, char** argv) { return fleet_program(argc, argv, "/proc/self/exe"); }

}  // namespace stationctl
