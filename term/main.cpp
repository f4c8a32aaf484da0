// term: the terminal program on the emulated PC.
#include <unistd.h>

#include "host/boot.h"
#include "host/terminal.h"
#include "pc/dos.h"
#include "term/state.h"
#include "stationsim/sim_wire.h"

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

}  // namespace

int main(int argc, char** argv) {
  host::boot_options options;
  options.program = "term";
  options.make_sim = stationsim::make_wire;
  host::boot(options);
  int code = term::start_term(argc, argv);
  if (code != 0) end_after_failed_open(code);
  term::main_loop();
}
