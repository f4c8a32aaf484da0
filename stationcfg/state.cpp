// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationcfg/state.h"

namespace stationcfg {

uint16_t link_up = 0;
uint16_t unlocked = 0;
uint16_t com_number = 0;
int16_t delay_unit = 60;
int32_t line_speed = 4800;
int title_window = 0;
int param_window = 0;
pc::cell* saved_screen = nullptr;
screen_position saved_cursor;

}  // namespace stationcfg
