// SPDX-License-Identifier: GPL-2.0-or-later
// Select Graphic Rendition: one SGR parameter applied to a PC text attribute.
#pragma once

#include <cstdint>

namespace linekit::detail {

constexpr uint8_t attr_normal = 0x07;  // SGR 0: light grey on black, on colour and monochrome

// The attribute after SGR parameter code. On a monochrome adapter the colours are ignored and
// underline, reverse and hidden take the adapter's own attribute values.
uint8_t sgr_apply(uint8_t attr, int code, bool mono);

}  // namespace linekit::detail
