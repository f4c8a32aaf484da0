// SPDX-License-Identifier: GPL-2.0-or-later
// stationsim: a simulated Кирса station on a new pty or on a serial device.
#include <cstdio>
#include <string>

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
      "The password defaults to %s. Serves until SIGTERM, SIGINT or SIGHUP.\n",
      stationsim::options_help().c_str(), stationsim::default_password);
}

void print_version() { std::printf("stationsim %s\n", KIRSA_VERSION); }

int usage_error(const std::string& message) {
  std::fprintf(stderr, "stationsim: %s\nTry 'stationsim --help'.\n", message.c_str());
  return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
  const stationsim::command_line given = stationsim::parse_command_line(argc, argv);
  switch (given.what) {
    case stationsim::command_line::action::help:
      print_help();
      return 0;
    case stationsim::command_line::action::version:
      print_version();
      return 0;
    case stationsim::command_line::action::misuse:
      return usage_error(given.error);
    case stationsim::command_line::action::serve:
      break;
  }
  const stationsim::serve_options& opts = given.options;
  if (!opts.pty && host::tty_standard_speed(opts.station.format.baud) == B0)
    return usage_error("a serial device cannot be set to " + std::to_string(opts.station.format.baud) + " baud");
  return stationsim::serve(opts);
}
