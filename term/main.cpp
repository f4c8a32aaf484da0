// SPDX-License-Identifier: GPL-2.0-or-later
// term: the terminal program on the emulated PC.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/boot.h"
#include "host/com_mapping.h"
#include "host/ports_file.h"
#include "host/program_options.h"
#include "host/serial_list.h"
#include "host/terminal.h"
#include "host/user_notice.h"
#include "linekit/line.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "term/state.h"
#include "stationsim/sim_wire.h"

namespace {

std::string usage() {
  return std::string(
             "Usage: term [COM1 | COM2] [PARAMS]\n"
             "       term --list | --help | --version\n"
             "\n"
             "A small ANSI terminal on COM1 (or COM2) of the emulated PC. PARAMS is the line's speed,\n"
             "parity, data bits and stop bits, as 9600N81 (the default is 4800N81); F1 in the program\n"
             "shows its keys, Alt-X leaves.\n"
             "\n") +
         host::com_mapping_usage +
         "\n"
         "  --list       list the serial devices a COMn mapping can name\n"
         "  --help       show this text\n"
         "  --version    show the program's version\n";
}


// A port without a UART because it is not mapped: say which variable and how to set it, as the
// mapping itself does when it fails.
void say_why_not_mapped(int code) {
  if (code != linekit::line_error_no_uart) return;
  int n = term::port_name[3] - '0';  // "COM1" or "COM2"
  host::com_choices ports;
  std::string error;
  if (!host::com_choose(host::ports_files(), ports, error)) return;  // said at the start
  std::string why = host::com_unmapped_reason(n, ports[size_t(n - 1)].setting);
  if (!why.empty()) std::fprintf(stderr, "term: %s\n", why.c_str());
}

// The failure messages must outlive term's screen: the user's terminal is put back first and
// they are printed to it.
[[noreturn]] void end_after_failed_open(int code) {
  std::string messages = term::screen_messages();
  host::terminal_close();
  pc::set_stdout_mode(pc::stdout_mode::host);
  pc::dos_write_stdout(messages);
  say_why_not_mapped(code);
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
  host::take_long_options(argc, argv, "term", usage(), {{"list", [] { return host::list_devices("term", 1); }}});
  host::boot_options options;
  options.program = "term";
  options.make_sim = stationsim::make_wire;
  host::boot(options);
  pc::at_exit(report_log_failure);
  int code = term::start_term(argc, argv);
  // On standard error at once, or once the user's terminal is back when the screen is there.
  for (const std::string& notice : term::command_line_notices()) host::notice_user(notice);
  if (code != 0) end_after_failed_open(code);
  term::main_loop();
}
