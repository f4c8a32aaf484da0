// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg: the console for a Кирса station on a PC serial port.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/boot.h"
#include "host/program_options.h"
#include "host/serial_list.h"
#include "stationcfg/shell.h"
#include "stationsim/sim_wire.h"

namespace {

std::string usage() {
  return std::string(
                              "Usage: stationcfg\n"
                              "       stationcfg --list | --help | --version\n"
                              "\n"
                              "The console for a Кирса radio-telephone station on a serial port, in Russian: it\n"
                              "finds the station on COM1 to COM4 at 4800 baud, shows its parameter report and\n"
                              "changes its settings. It needs a terminal of at least 80x25; Alt-X leaves.\n"
                              "\n") +
                          host::com_mapping_usage +
                          "\n"
                          "  --list       list the serial devices a COMn mapping can name\n"
                          "  --help       show this text\n"
                          "  --version    show the program's version\n";
}

// Runs after the machine's clean-up has given the user's terminal back, so the line stays.
void say_why_it_ended() {
  const std::string& why = stationcfg::fatal_reason();
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  host::take_long_options(argc, argv, "stationcfg", usage(), {{"list", [] { return host::list_devices("stationcfg", 1); }}});
  // Registered before boot registers its own clean-up, so it runs after it.
  std::atexit(say_why_it_ended);
  host::boot_options options;
  options.program = "stationcfg";
  options.make_sim = stationsim::make_wire;
  host::boot(options);
  stationcfg::console_main();
}
