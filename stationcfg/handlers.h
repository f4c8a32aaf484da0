// SPDX-License-Identifier: GPL-2.0-or-later
// The menu handlers of the console's commands, and the release of the station at exit.
#pragma once

namespace stationcfg {

// Connection: search COM1-COM4 for the station, let it go, and let it go when the program ends
// (called by confirm_exit only while link_up is set).
void find_station();
void release_station();
void leave_station();

// Access and number commands.
void enter_password();
void change_iv_number();
void toggle_aon();
void change_aon_number();
void change_password();

// Trunk commands.
void change_trunk();
void change_trunk_part();

// Level commands.
void change_tx_level();
void change_detect_level();
void change_gain_level();

}  // namespace stationcfg
