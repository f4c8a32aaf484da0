// SPDX-License-Identifier: GPL-2.0-or-later
// The connection: "Соединить" tries COM1 to COM4 until a station echoes the probe and shows
// its parameter report; "Разъединить" has the station report once more and lets the port go;
// leave_station lets a connected station go when the program ends. The handlers themselves
// are declared in stationcfg/handlers.h; link_up, unlocked and com_number in stationcfg/state.h.
//
// While connected exactly one port is hooked by the serial driver, the one in com_number;
// during a search each port is hooked only for its probe. "Соединить" while connected lets the
// connected port go first (the probe restarts the station, which locks it again). The two
// repetitions of cmd_reset that wait for a station after it has been found give up after
// reset_attempts_max sends or when the user presses Esc, as the working window then says;
// the port is released, both flags cleared, and the "Соединение прервано" window tells the
// user. Whatever ends the program, a hooked port is let go on the way out.
#pragma once

#include "stationcfg/way_out.h"

#include <cstdint>

#include "pc/cp866.h"

namespace stationcfg {

// The texts of the connection's windows.
inline constexpr auto text_searching = pc::cp866("Поиск COM Порта");
inline constexpr auto text_working = pc::cp866("Отрабатывается команда");
inline constexpr auto com_probe_label = pc::cp866("Проверяется COM ");
inline constexpr auto text_not_found = pc::cp866("COM Порт не найден");
inline constexpr auto text_connection_lost = pc::cp866("Соединение прервано");

// Sends of cmd_reset in one repetition before the connection is given up.
constexpr int reset_attempts_max = send_attempts_max;

// Lets the selected port go: drop_dtr, disable_port, unhook_port, in this order.
void release_port();

// Makes sure that every way out of the program (a fatal exit, a signal) lets a hooked port
// go before the terminal and the wires are put back. Listed once per machine; find_station
// calls it before it hooks a port.
void guard_line_at_exit();

}  // namespace stationcfg
