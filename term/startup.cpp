// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: attributes, usage line, command line, opening the line, messages, status line.
#include <cstdio>
#include <new>

#include "linekit/console.h"
#include "linekit/join_text.h"
#include "linekit/ticks.h"
#include "term/state.h"

namespace term {

namespace {

constexpr const char* usage_text = " Term {COM1 | COM2} {param str Example: 9600N81}\n\n";

void show_open_failure(int code) {
  char text[128];
  linekit::console_write(linekit::join_text(text, "TERM: Couldn't open ", port_name, " using ", line_params,
                                            " for parameters -- ABORTING\n\n"));
  char number[12];
  std::snprintf(number, sizeof number, "%d", code);
  linekit::console_write(linekit::join_text(text, "Error code = ", number, "\n\n"));
}

}  // namespace

int start_term(int argc, const char* const* argv) {
  choose_attributes(linekit::console_start());
  linekit::console.attribute = attr_base;
  linekit::console_clear();
  linekit::console.attribute = attr_alert;
  linekit::console_write(usage_text);
  linekit::console.attribute = attr_base;

  read_command_line(argc, argv);

  // A record that cannot be created is reported as rings that cannot be allocated.
  port.reset(new (std::nothrow) linekit::line_record);
  int code = linekit::line_error_rings;
  if (port) {
    linekit::line_buffers(*port, receive_ring_size, transmit_ring_size, 1);
    code = linekit::line_open(*port, port_base, irq_mask, irq_number, line_params);
  }
  if (code != 0) {
    show_open_failure(code);
    return code;
  }

  char text[64];
  linekit::console_write(linekit::join_text(text, "TERM: ", port_name, " -- PORT OPENED\n\n"));
  linekit::console_write("Press F1 for HELP\n");
  linekit::console.window = {terminal_top, terminal_left, terminal_bottom, terminal_right};
  draw_status_line();
  log_watch();
  linekit::tick_hook(1);
  return 0;
}

}  // namespace term
