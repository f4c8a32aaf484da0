// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop: one key and one received character a pass, for ever.
#include "linekit/line.h"
#include "pc/bios.h"
#include "term/state.h"

namespace term {

namespace {

// The BIOS keyboard check is an idle point when it finds no key (the machine waits there for
// the next event). While received characters are waiting that wait would hold them back, so
// then only the keyboard buffer itself is looked at.
bool key_waiting() {
  if (linekit::line_pending(*port)) return pc::keyboard_buffered() > 0;
  return pc::bios_key_ready();
}

}  // namespace

void main_loop_pass() {
  log_settle();
  if (key_waiting()) handle_key(pc::bios_read_key());
  if (linekit::line_pending(*port)) show_received(linekit::line_get(*port));
}

void main_loop() {
  for (;;) main_loop_pass();
}

}  // namespace term
