// SPDX-License-Identifier: GPL-2.0-or-later
// The key table in its search order, and the dispatch of command keys.
#include "term/key_table.h"

#include "term/line_commands.h"

namespace term {

const key_command key_table[] = {
    {key_alt_c, clear_terminal},
    {key_alt_e, toggle_echo},
    {key_alt_x, exit_term},
    {key_alt_s, send_ini_file},
    {key_alt_d, dial_number},
    {key_pgup, step_channel},
    {key_pgdn, step_channel},
    {key_alt_h, hang_up},
    {key_alt_l, toggle_linefeed},
    {key_f2, toggle_log},
    {key_f10, nothing_now},
    {key_alt_p, change_params},
    {key_f9, nothing_now},
    {key_alt_n, set_channel},
    {0, nullptr},
};

void command_key(uint16_t key) {
  // The key that closes the help counts as pressed now; a character key then does nothing.
  if (key == key_f1) key = show_help();
  for (const key_command* entry = key_table; entry->key != 0; ++entry) {
    if (entry->key == key) {
      entry->command(key);
      return;
    }
  }
}

}  // namespace term
