// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: a port name and a parameter text, in either order. An argument that starts
// with "--" is an option of the program on this machine (--help, --list), never a port or a text.
#include <cstring>
#include <strings.h>

#include "term/state.h"

namespace term {

namespace {

constexpr int examined_arguments = 2;
constexpr size_t params_length_limit = 9;  // an argument this long or longer is ignored

void name_com2() {
  std::strcpy(port_name, "COM2");
  port_base = 0x2F8;
  irq_mask = 0x08;
  irq_number = 0x0B;
}

}  // namespace

void read_command_line(int argc, const char* const* argv) {
  bool port_named = false;
  for (int i = 1; i < argc && i <= examined_arguments; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--", 2) == 0) continue;
    if (!port_named && strcasecmp(arg, "COM1") == 0) {
      port_named = true;  // the defaults are COM1's
    } else if (!port_named && strcasecmp(arg, "COM2") == 0) {
      port_named = true;
      name_com2();
    } else if (std::strlen(arg) < params_length_limit) {
      std::strcpy(line_params, arg);
    }
  }
}

}  // namespace term
