// Handlers whose modules have not been written yet: until then each of them does nothing, and
// the menu item that calls it returns to the menu at once. A module that brings one of them
// takes its line out of this file.
#include "stationcfg/handlers.h"

namespace stationcfg {

void enter_password() {}
void change_iv_number() {}
void toggle_aon() {}
void change_aon_number() {}
void change_password() {}

void change_trunk() {}
void change_trunk_part() {}

void change_tx_level() {}
void change_detect_level() {}
void change_gain_level() {}

}  // namespace stationcfg
