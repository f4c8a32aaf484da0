// SPDX-License-Identifier: GPL-2.0-or-later
#include "linekit/console.h"
#include "linekit/line.h"
#include "linekit/ticks.h"
#include "pc/dos.h"
#include "term/state.h"

namespace term {

void leave_term() {
  linekit::tick_hook(0);
  if (port) linekit::line_close(*port);  // DTR and the other modem controls as before the start
  linekit::console.window = linekit::console_window{};
  linekit::console_clear();
  pc::dos_exit(0);  // the normal end flushes and closes the log
}

}  // namespace term
