// SPDX-License-Identifier: GPL-2.0-or-later
// What a receiver makes of a character sent at another speed or format.
//
// The sender's frame (start bit, data bits from the lowest, parity, stop bits, then idle line)
// is sampled by the receiver at the middle of each of its own bit times, counted from the
// falling edge of the start bit, as a UART does. Each character is taken alone: the line is
// idle before and after it.
#pragma once

#include <optional>

#include "pc/wire.h"

namespace stationsim {

// The character and its error bits as the receiver sees it; nothing when the receiver's
// start-bit check finds the line already idle again.
std::optional<pc::rx_char> resample(uint8_t ch, const pc::line_format& sent, const pc::line_format& seen);

}  // namespace stationsim
