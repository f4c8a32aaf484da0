// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a line by its name and closing it with the statistics report.
#pragma once

#include <cstdint>

// Open "COM1".."COM4" at the decimal speed in speed_text, 8 data bits, no parity, one stop
// bit, no XON/XOFF, handshake 'M' (or 'D' when line_direct is set); a line already open by
// openline is closed first. 0 when open, -1 on failure (bad name, no such port, no memory).
int16_t openline(const char* name, const char* speed_text);
// Close the line that openline opened and print the error counters to standard output;
// nothing at all when no such line is open.
void closeline();
