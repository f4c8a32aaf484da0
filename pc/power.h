// SPDX-License-Identifier: GPL-2.0-or-later
// Powering the PC on and off: the machine's core, then its chips (the 8259, the timer), the
// BIOS and DOS, each layer set up on the one below it.
#pragma once

#include "pc/machine.h"

namespace pc {

// A machine already on is powered off first.
void power_on(const machine_config& config);
void power_off();

}  // namespace pc
