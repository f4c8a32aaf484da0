// term: the terminal program on the emulated PC.
#include <unistd.h>

#include <cstdio>

#include "host/boot.h"
#include "host/terminal.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "term/state.h"
#ifdef TERM_HAS_STATIONSIM
#include "stationsim/sim_wire.h"
#endif

namespace {

// The failure messages must outlive term's screen: the user's terminal is put back first and
// they are printed to it.
[[noreturn]] void end_after_failed_open(int code) {
  std::string messages = term::screen_messages();
  host::terminal_close();
  pc::set_stdout_mode(pc::stdout_mode::host, STDOUT_FILENO);
  pc::dos_write_stdout(messages);
  pc::dos_exit(code);
}

// Why the log was turned off is the last thing the user reads, on the terminal given back.
void report_log_failure() {
  std::string farewell = term::log_farewell();
  if (farewell.empty()) return;
  host::terminal_close();
  std::fputs(farewell.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  host::boot_options options;
  options.program = "term";
#ifdef TERM_HAS_STATIONSIM
  options.make_sim = stationsim::make_wire;
#endif
  host::boot(options);
  pc::at_exit(report_log_failure);
  int code = term::start_term(argc, argv);
  if (code != 0) end_after_failed_open(code);
  term::main_loop();
}
