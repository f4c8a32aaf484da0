// SPDX-License-Identifier: GPL-2.0-or-later
// termios settings of a serial device as the UART's programming asks for them.
//
// Raw mode keeps every byte as it is, ignores the modem lines for opening and reading (the
// program watches them itself) and marks line errors in the input (PARMRK, see tty_marks.h).
// Speeds with a B constant go through termios; others need termios2's BOTHER, which lives in a
// file of its own because the kernel's termios header clashes with the C library's.
#pragma once

#include <termios.h>

#include <cstdint>

#include "pc/wire.h"

namespace host {

// The device's own settings turned raw: no echo, no line editing, no signals, no output
// processing, no flow control, CLOCAL|CREAD, VMIN 1 (a hang-up then reads as 0, not "no data").
termios tty_raw_termios(const termios& original);
// Data bits, parity (mark and space through CMSPAR) and stop bits; a standard speed too.
void tty_apply_format(termios& t, const pc::line_format& format);
// The B constant of a speed, or B0 when the speed has none.
speed_t tty_standard_speed(uint32_t baud);

// termios2: set any speed on a device; read the device's output speed back.
bool tty_set_custom_speed(int fd, uint32_t baud);
uint32_t tty_device_speed(int fd);

}  // namespace host
