// stationsim: a simulated Кирса station on a new pty or on a serial device.
#include <cstdio>
#include <string>
#include <string_view>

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

int usage_error(const std::string& message) {
  std::fprintf(stderr, "stationsim: %s\nTry 'stationsim --help'.\n", message.c_str());
  return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
  stationsim::serve_options opts;
  bool positional_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (positional_only || !arg.starts_with("-") || arg == "-") {
      if (!opts.device.empty()) return usage_error("more than one device given");
      opts.device = arg;
      continue;
    }
    if (arg == "--") {
      positional_only = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      print_help();
      return 0;
    }
    if (!arg.starts_with("--")) return usage_error("unknown option '" + std::string(arg) + "'");
    std::string_view key = arg.substr(2);
    std::string value;
    bool has_value = false;
    if (size_t eq = key.find('='); eq != std::string_view::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
      has_value = true;
    }
    if (key == "pty") {
      if (has_value) return usage_error("--pty takes no value");
      opts.pty = true;
      continue;
    }
    bool flag = key != "log" && stationsim::option_is_flag(key);
    if (!has_value && !flag) {
      if (i + 1 >= argc) return usage_error("--" + std::string(key) + " needs a value");
      value = argv[++i];
      has_value = true;
    }
    if (key == "log") {
      if (value.empty()) return usage_error("--log needs a file name");
      opts.log_path = value;
      continue;
    }
    std::string error;
    if (!stationsim::apply_option(opts.station, key, has_value ? &value : nullptr, error))
      return usage_error(error);
  }
  if (opts.pty && !opts.device.empty()) return usage_error("give either --pty or a device, not both");
  if (!opts.pty && opts.device.empty()) return usage_error("give --pty or a device");
  if (!opts.pty && !stationsim::tty_speed_supported(opts.station.format.baud))
    return usage_error("a serial device cannot be set to " + std::to_string(opts.station.format.baud) + " baud");
  return stationsim::serve(opts);
}
