// SPDX-License-Identifier: GPL-2.0-or-later
// The commands that concern only the terminal: clear, echo, line feeds, the log, exit.
#include "linekit/console.h"
#include "term/key_table.h"
#include "term/prompt_box.h"
#include "term/state.h"
#include "term/texts.h"

namespace term {

void clear_terminal(uint16_t) {
  linekit::console.attribute = attr_base;
  linekit::console_clear();
}

void toggle_echo(uint16_t) {
  echo_on = echo_on ? 0 : 1;
  show_echo_indicator(echo_on);
}

void toggle_linefeed(uint16_t) {
  linefeed_on = linefeed_on ? 0 : 1;
  show_lf_indicator(linefeed_on);
}

void toggle_log(uint16_t) {
  if (log_file) {
    log_close();
    show_log_indicator(0);
    return;
  }
  // A log that cannot be opened leaves logging off without a word.
  if (log_open()) show_log_indicator(1);
}

void nothing_now(uint16_t) {}

void exit_term(uint16_t) {
  char answer[2];
  int result = prompt_box(answer, texts::exit_prompt, 1);
  if (result == prompt_esc) return;
  if (result == prompt_empty || answer[0] == 'Y' || answer[0] == 'y') leave_term();
}

}  // namespace term
