// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: a port name and a parameter text, in either order. An argument that starts
// with "--" is an option of the program on this machine (--help, --list), never a port or a text.
#include <cstring>
#include <strings.h>

#include "linekit/line.h"
#include "linekit/line_params.h"
#include "term/state.h"

namespace term {

namespace {

constexpr int examined_arguments = 2;
constexpr size_t params_length_limit = 9;  // an argument this long or longer is ignored

std::vector<std::string> ignored_params;  // the texts the last read ignored for their length

void name_com2() {
  std::strcpy(port_name, "COM2");
  port_base = 0x2F8;
  irq_mask = 0x08;
  irq_number = 0x0B;
}

}  // namespace

void read_command_line(int argc, const char* const* argv) {
  ignored_params.clear();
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
    } else {
      ignored_params.push_back(arg);
    }
  }
}

std::vector<std::string> command_line_notices() {
  char opens[sizeof line_params];
  std::strcpy(opens, line_params);
  upper_in_place(opens);
  std::vector<std::string> notices;
  for (const std::string& text : ignored_params) {
    std::string notice = "term: " + text + ": 9 characters or more is ignored; the line opens ";
    notice += opens[0] ? std::string("at ") + opens : std::string("with the port's present settings");
    linekit::line_settings asked;
    if (linekit::parse_line_params(text, asked) == linekit::line_ok)
      notice += "; Alt-P sets " + std::to_string(asked.speed);
    else
      notice += "; Alt-P sets the line's parameters";
    notices.push_back(notice);
  }
  return notices;
}

}  // namespace term
