// stationcfg: the console for a Кирса station on a PC serial port.
#include <cstdio>
#include <cstdlib>

#include "host/boot.h"
#include "stationcfg/shell.h"
#include "stationsim/sim_wire.h"

namespace {

// Runs after the machine's clean-up has given the user's terminal back, so the line stays.
void say_why_it_ended() {
  const std::string& why = stationcfg::fatal_reason();
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
}

}  // namespace

int main() {
  // Registered before boot registers its own clean-up, so it runs after it.
  std::atexit(say_why_it_ended);
  host::boot_options options;
  options.program = "stationcfg";
  options.make_sim = stationsim::make_wire;
  host::boot(options);
  stationcfg::console_main();
}
