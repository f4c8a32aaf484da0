// SPDX-License-Identifier: GPL-2.0-or-later
// The way out of a repetition that waits on the station: a bound on the sends and Esc between
// them, with the attempt shown on row 2 of the window that says what is being done.
#pragma once

#include <cstdint>

namespace stationcfg {

// How many times a line that the station must take is sent before the console gives up.
constexpr int send_attempts_max = 5;

// Whether the user has asked to give up with Esc. Keys typed while the station was being waited
// for carry no meaning: those found before the Esc are thrown away with it.
bool escape_pressed();

// "Попытка n из 5, Esc - прервать" centred on row 2 of window.
void show_attempt(int window, int attempt, uint8_t attr);

}  // namespace stationcfg
