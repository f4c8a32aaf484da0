// SPDX-License-Identifier: GPL-2.0-or-later
// The command line.
#include "stationctl/command_line.h"

#include <fcntl.h>
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace stationctl {

namespace {

enum option_id {
  opt_line = 1, opt_line_file, opt_password_file, opt_audit, opt_progress_fd, opt_json, opt_dry_run, opt_help,
  opt_version, opt_list, opt_stations, opt_jobs = 'j',
};
constexpr int last_long_option = opt_stations;

const option long_options[] = {
    {"line", required_argument, nullptr, opt_line},
    {"line-file", required_argument, nullptr, opt_line_file},
    {"password-file", required_argument, nullptr, opt_password_file},
    {"audit", required_argument, nullptr, opt_audit},
    {"progress-fd", required_argument, nullptr, opt_progress_fd},
    {"json", no_argument, nullptr, opt_json},
    {"dry-run", no_argument, nullptr, opt_dry_run},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {"list", no_argument, nullptr, opt_list},
    {"stations", required_argument, nullptr, opt_stations},
    {"jobs", required_argument, nullptr, opt_jobs},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view password_file_name = "password-file";

// A long option word that would hand a password to the program: --password, --passwd, or a
// shortening of --password-file (which getopt would take for it, and the next word with it).
// Only --password-file spelt in full names the file: its value is printed in messages, and a
// password given by mistake must not be.
bool names_a_password(std::string_view word) {
  if (!word.starts_with("--")) return false;
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  if (name == password_file_name) return false;
  return name.starts_with("pass") || (name.size() >= 2 && password_file_name.starts_with(name));
}

// The option getopt refused, as the user wrote it but without a value given with '=' (which
// might be a password in the wrong place).
std::string refused_option(char** argv) {
  if (optopt > 0 && optopt < 0x80 && std::isgraph(optopt)) return std::string("-") + char(optopt);
  std::string_view word = argv[optind - 1];
  return std::string(word.substr(0, word.find('=')));
}

bool parse_jobs(const char* text, size_t& jobs) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > 100000) return false;
  jobs = size_t(n);
  return true;
}

bool parse_fd(const char* text, int& fd) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 1 << 20) return false;
  fd = int(v);
  return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

const char* usage_text() {
  return "Usage: stationctl [OPTIONS] report\n"
         "       stationctl [OPTIONS] save FILE\n"
         "       stationctl [OPTIONS] apply FILE [--dry-run]\n"
         "       stationctl [OPTIONS] set KEY=VALUE...\n"
         "       stationctl --stations FILE [-j N] [--json] COMMAND ...   the same on many stations\n"
         "       stationctl --list | --help | --version\n"
         "\n"
         "A Кирса station's settings from a script, on the console's own station code.\n"
         "\n"
         "  report               the station's 35 parameters\n"
         "  save FILE            its settings as a profile\n"
         "  apply FILE           make its settings those of the profile (--dry-run: show the\n"
         "                       differences, send nothing)\n"
         "  set KEY=VALUE...     the same for the settings named\n"
         "\n"
         "  --line MAPPING       COM1's mapping (a device, sim[:options], rfc2217:HOST:PORT,\n"
         "                       tcp:HOST:PORT), COM2-COM4 off\n"
         "  --line-file FILE     the mapping on the file's first line (for one holding a secret)\n"
         "  --password-file FILE the password on the file's first line (else STATION_PASSWORD, else\n"
         "                       it is asked on the terminal; never on the command line)\n"
         "  --audit FILE         the audit trail (default $XDG_STATE_HOME/stationctl/audit.jsonl)\n"
         "  --progress-fd N      one line \"<step>\\t<expected seconds>\" per step on descriptor N\n"
         "  --json               the result as one JSON object on one line (a failure too)\n"
         "  --stations FILE      run COMMAND on every station of FILE (NAME MAPPING [PASSWORD-FILE]\n"
         "                       a line), each in its own process, at most N at once (-j N)\n"
         "  --list               list the serial devices a mapping can name\n"
         "  --help               show this text\n"
         "  --version            show the program's version\n"
         "\n"
         "Keys: iv_number, aon (on/off), channel_0 ... channel_15, aon_number, tx_level,\n"
         "detect_level, gain_level.\n"
         "\n"
         "Exit status: 0 done, 1 usage (or a file that cannot be read or written),\n"
         "2 no station found, 3 a command not confirmed or a value not taken, 4 wrong password,\n"
         "5 changed but the audit trail could not be written, 128+N ended by signal N.\n";
}

bool parse_command_line(int argc, char** argv, invocation& out, std::string& error) {
  out = invocation{};
  optind = 0;  // 0, not 1: glibc then also forgets where it was inside a word of short options
  opterr = 0;
  error.clear();
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (names_a_password(argv[i]))
      error = "the password is never taken from the command line; use --password-file FILE or STATION_PASSWORD";
  // getopt takes such a word for --password-file, and the password for the file's name.
  const bool password_given = !error.empty();
  // The first refusal is the one said; the options after it are still read (see the header).
  auto refuse = [&](const std::string& why) {
    if (error.empty()) error = why;
  };
  int c;
  while ((optopt = 0, c = getopt_long(argc, argv, ":j:", long_options, nullptr)) != -1) {
    switch (c) {
      case opt_line: out.line = optarg; break;
      case opt_line_file: out.line_file = optarg; break;
      case opt_password_file: out.password_file = optarg; break;
      case opt_audit: out.audit_file = optarg; break;
      case opt_progress_fd:
        if (!parse_fd(optarg, out.progress_fd)) refuse(std::string("--progress-fd: '") + optarg + "' is not an open descriptor");
        break;
      case opt_stations: out.stations_file = optarg; break;
      case opt_jobs:
        if (!parse_jobs(optarg, out.jobs)) refuse("-j needs a number of stations, 1 or more");
        break;
      case opt_json: out.json = true; break;
      case opt_dry_run: out.dry_run = true; break;
      case opt_help:
      case opt_version:
      case opt_list:
        if (!error.empty()) break;
        (c == opt_help ? out.help : c == opt_version ? out.version : out.list) = true;
        return true;
      case ':': refuse(refused_option(argv) + " needs a value"); break;
      default:
        // A known option with a value it does not take ("--json=x"): glibc names it in optopt.
        if (optopt >= opt_line && optopt <= last_long_option) refuse(refused_option(argv) + " takes no value");
        else refuse("unknown option '" + refused_option(argv) + "'");
        break;
    }
  }
  if (password_given) out.password_file.clear();
  if (!error.empty()) return false;
  if (out.stations_file.empty() && out.jobs != 0) {
    error = "-j goes with --stations";
    return false;
  }
  if (!out.stations_file.empty() && (!out.line.empty() || !out.line_file.empty() || out.progress_fd >= 0)) {
    error = "--line, --line-file and --progress-fd are not for a fleet: each station's line is on its line of the "
            "stations file";
    return false;
  }
  std::vector<std::string> words(argv + optind, argv + argc);
  if (words.empty()) {
    error = "no command: report, save, apply or set";
    return false;
  }
  const std::string& name = words[0];
  size_t args = words.size() - 1;
  if (name == "report" && args == 0) {
    out.command = command_kind::report;
  } else if ((name == "save" || name == "apply") && args == 1) {
    out.command = name == "save" ? command_kind::save : command_kind::apply;
    out.file = words[1];
  } else if (name == "set" && args >= 1) {
    out.command = command_kind::set;
    out.assignments.assign(words.begin() + 1, words.end());
  } else if (name == "report" || name == "save" || name == "apply" || name == "set") {
    error = name == "set" ? "set needs KEY=VALUE" : name == "report" ? "report takes no argument" : name + " needs one FILE";
    return false;
  } else {
    error = "unknown command '" + name + "'";
    return false;
  }
  if (!out.line.empty() && !out.line_file.empty()) {
    error = "--line and --line-file both name COM1's mapping: give one";
    return false;
  }
  if (out.dry_run && out.command != command_kind::apply) {
    error = "--dry-run goes with apply only";
    return false;
  }
  return true;
}

}  // namespace stationctl
