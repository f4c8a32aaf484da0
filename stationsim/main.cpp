// stationsim: a simulated Кирса station on a new pty or on a serial device.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/tty_termios.h"
#include "stationsim/options.h"
#include "stationsim/serve.h"

namespace {

constexpr int exit_usage = 2;

void print_help() {
  std::printf(
      "Usage: stationsim [OPTIONS] --pty\n"
      "       stationsim [OPTIONS] DEVICE\n"
      "\n"
      "A simulated Кирса radio-telephone station: it echoes every byte, answers AT commands\n"
      "with \"Ok\" or \"ERROR\" and describes its settings in a parameter report.\n"
      "\n"
      "  --pty                 serve on a new pty; its path is the first line of standard output\n"
      "  DEVICE                serve on a serial device (raw, at --baud and --format)\n"
      "  --log FILE            append each command line received, with a time stamp (password\n"
      "                        lines masked)\n"
      "  --help                show this text\n"
      "  --version             show the program's version\n"
      "Station options (also for COMn=sim:key=value,...):\n"
      "%s"
      "  (--guard-ms 0 switches the \"+++\" escape off)\n"
      "\n"
      "Commands (a line ends at CR; LF is ignored; replies are CR LF, text, CR LF):\n"
      "  AT<password>          unlock (\"Ok\"); wrong: WRONG PASSWORD; already unlocked: ERROR\n"
      "  ATZ1                  restart after --restart-ms: stored settings, locked, the report\n"
      "  AT\\S                  the parameter report, then Ok\n"
      "  AT\"N<1-641>           select the current channel\n"
      "  ATDT<n>  ATDP<n>      dial (tone, pulse); ATH0 hang up; +++ the escape\n"
      "Needing the station unlocked:\n"
      "  AT&Y1  AT&Y0          AON on, off          AT&W      store the settings\n"
      "  ATS25=<0-255>         transmit level       AT%%U<v>   detect level   AT%%N<v>  gain\n"
      "  AT\\A<0-999>           the PHONE NUMBER (applied by AT\"H)\n"
      "  AT+E<0-999>           the AON number (CALLER NUMBER)\n"
      "  AT%%A  AT%%C<a>%%C<b>    begin a channel list, set its next two slots (0-641; AT\"H applies)\n"
      "  AT\\C<new><new>        change the password (both copies alike; kept at once)\n"
      "\n"
      "The password defaults to %s. Serves until SIGTERM or SIGINT.\n",
      stationsim::options_help().c_str(), stationsim::default_password);
}

void print_version() { std::printf("stationsim %s\n", KIRSA_VERSION); }

int usage_error(const std::string& message) {
  std::fprintf(stderr, "stationsim: %s\nTry 'stationsim --help'.\n", message.c_str());
  return exit_usage;
}

// The program's own options; a station option i has the code station_code + i.
enum : int { pty_code = 256, log_code, version_code, station_code };

// The options as getopt_long takes them, and each code's name for messages.
class option_table {
 public:
  option_table() {
    add("pty", false, "", pty_code);
    add("log", true, "FILE", log_code);
    add("help", false, "", 'h');
    add("version", false, "", version_code);
    const auto station = stationsim::option_names();
    for (size_t i = 0; i < station.size(); ++i)
      add(std::string(station[i].key), !station[i].flag, std::string(station[i].value_name), station_code + int(i));
    for (size_t i = 0; i < entries_.size(); ++i)
      table_.push_back({entries_[i].name.c_str(), entries_[i].takes_value ? required_argument : no_argument, nullptr,
                        entries_[i].code});
    table_.push_back({nullptr, 0, nullptr, 0});
  }
  const option* table() const { return table_.data(); }
  // "--echo-delay needs a value (MS)" or "--pty takes no value", for the option with this code.
  std::string misuse(int code) const {
    const entry& e = find(code);
    return "--" + e.name + (e.takes_value ? " needs a value (" + e.value_name + ")" : " takes no value");
  }
  const std::string& name(int code) const { return find(code).name; }
  // Why getopt_long took given ("--burst") for no option: not known, or the start of several.
  std::string unknown(const std::string& given) const {
    std::string matches;
    int count = 0;
    for (const auto& e : entries_)
      if (given.size() > 2 && e.name.starts_with(given.substr(2))) {
        matches += (count++ ? ", --" : "--") + e.name;
      }
    if (count > 1) return "ambiguous option '" + given + "' (" + matches + ")";
    return "unknown option '" + given + "'";
  }

 private:
  struct entry {
    std::string name;
    bool takes_value;
    std::string value_name;
    int code;
  };
  // Only codes of the table come back from getopt_long.
  const entry& find(int code) const {
    for (const auto& e : entries_)
      if (e.code == code) return e;
    return entries_.front();
  }
  void add(std::string name, bool takes_value, std::string value_name, int code) {
    entries_.push_back({std::move(name), takes_value, std::move(value_name), code});
  }
  std::vector<entry> entries_;
  std::vector<option> table_;
};

// The option as given, without any "=value": what a message names when it is not known.
std::string as_given(const char* arg) {
  std::string text(arg);
  return text.substr(0, text.find('='));
}

}  // namespace

int main(int argc, char** argv) {
  stationsim::serve_options opts;
  const option_table options;
  opterr = 0;  // the messages are the program's own
  for (;;) {
    int code = getopt_long(argc, argv, ":h", options.table(), nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
        print_help();
        return 0;
      case version_code:
        print_version();
        return 0;
      case pty_code:
        opts.pty = true;
        break;
      case log_code:
        if (*optarg == '\0') return usage_error("--log needs a file name");
        opts.log_path = optarg;
        break;
      case ':':
        return usage_error(options.misuse(optopt));
      case '?':
        if (optopt >= pty_code) return usage_error(options.misuse(optopt));
        if (optopt != 0) return usage_error(std::string("unknown option '-") + char(optopt) + "'");
        return usage_error(options.unknown(as_given(argv[optind - 1])));
      default: {
        std::string value = optarg ? optarg : "";
        std::string error;
        if (!stationsim::apply_option(opts.station, options.name(code), optarg ? &value : nullptr, error))
          return usage_error(error);
      }
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!opts.device.empty()) return usage_error("more than one device given");
    opts.device = argv[i];
  }
  if (opts.pty && !opts.device.empty()) return usage_error("give either --pty or a device, not both");
  if (!opts.pty && opts.device.empty()) return usage_error("give --pty or a device");
  if (!opts.pty && host::tty_standard_speed(opts.station.format.baud) == B0)
    return usage_error("a serial device cannot be set to " + std::to_string(opts.station.format.baud) + " baud");
  return stationsim::serve(opts);
}
