// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/program_options.h"

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr int exit_usage = 2;

}  // namespace

const char* const com_mapping_usage =
    "Serial ports come from the environment: COMn (COM1 to COM4) is a serial device\n"
    "(COM1=/dev/ttyUSB0, or a link of /dev/serial/by-id), \"sim\" or \"sim:OPTIONS\" for\n"
    "the built-in simulated station, \"rfc2217:HOST:PORT\" for a network serial server\n"
    "with RFC 2217 port control (ser2net's telnet(rfc2217)), \"tcp:HOST:PORT\" for a\n"
    "raw one (which keeps its own speed and format), or \"none\" (or empty): no port.\n"
    "Unset, COMn is taken from a COMn=MAPPING line of ~/.config/kirsa/ports (under\n"
    "XDG_CONFIG_HOME), else of /etc/kirsa/ports, else it is /dev/ttyS<n-1> when that\n"
    "is a real UART that is not the system console. \"term --list\" shows the serial\n"
    "devices of this machine and where each COMn's mapping comes from.\n";

void take_long_options(int argc, const char* const* argv, std::string_view program, std::string_view usage,
                       const std::vector<long_option>& own) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("--")) continue;
    std::string_view name = arg.substr(2);
    if (name == "help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      std::exit(0);
    }
    if (name == "version") {
      std::printf("%.*s %s\n", int(program.size()), program.data(), KIRSA_VERSION);
      std::exit(0);
    }
    for (const auto& option : own)
      if (name == option.name) std::exit(option.run());
    std::fprintf(stderr, "%.*s: unknown option '%.*s'\nTry '%.*s --help'.\n", int(program.size()), program.data(),
                 int(arg.size()), arg.data(), int(program.size()), program.data());
    std::exit(exit_usage);
  }
}

}  // namespace host
