// SPDX-License-Identifier: GPL-2.0-or-later
#include "linekit/console_sgr.h"

#include <array>
#include <cstddef>

namespace linekit::detail {

namespace {

constexpr uint8_t attr_bright = 0x08;
constexpr uint8_t attr_blink = 0x80;
constexpr uint8_t attr_fg = 0x07;
constexpr uint8_t attr_bg = 0x70;
constexpr uint8_t mono_underline = 0x01;
constexpr uint8_t mono_reverse = 0x70;

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's (BGR bits).
constexpr std::array<uint8_t, 8> pc_colour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

uint8_t sgr_apply(uint8_t attr, int code, bool mono) {
  const uint8_t keep = attr & (attr_bright | attr_blink);
  switch (code) {
    case 0: return attr_normal;
    case 1: return attr | attr_bright;
    case 4: return mono ? uint8_t(keep | mono_underline) : attr;  // colour adapters have no underline
    case 5: return attr | attr_blink;
    case 7:
      if (mono) return keep | mono_reverse;
      return uint8_t(keep | (attr & attr_fg) << 4 | (attr & attr_bg) >> 4);
    case 8: return uint8_t((attr & (attr_bg | attr_blink)) | (attr & attr_bg) >> 4);  // fg = bg
    default: break;
  }
  if (mono) return attr;
  if (code >= 30 && code <= 37) return uint8_t((attr & ~attr_fg) | pc_colour[size_t(code - 30)]);
  if (code >= 40 && code <= 47) return uint8_t((attr & ~attr_bg) | pc_colour[size_t(code - 40)] << 4);
  return attr;
}

}  // namespace linekit::detail
