// PC text attributes as terminal pens (colours and SGR renditions).
//
// Colour adapter: the low nibble is the foreground (bit 3 bright), bits 4-6 the background,
// bit 7 blink. The BIOS numbers colours blue=1, red=4; ANSI numbers them red=1, blue=4. Bright
// foregrounds are the bright colours 8-15 where the terminal has 16 colours and bold over the
// dark colour where it has 8. Blink is SGR 5 over the dark background, as the BIOS sets it up.
// Monochrome adapter (mode 7): black on black is invisible, 0x70 is reverse video, foreground 1
// on black is underlined, everything else is normal; bit 3 is intensity, bit 7 blink.
#pragma once

#include <cstdint>

namespace host {

enum class colour_depth : uint8_t { eight, sixteen };

struct pen {
  uint8_t fg = 7;  // ANSI palette index 0-15
  uint8_t bg = 0;  // ANSI palette index 0-7
  bool bold = false, blink = false, underline = false;
  bool operator==(const pen&) const = default;
};

inline constexpr uint8_t ansi_of_bios_colour[8] = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown: ANSI yellow, dark
    7,  // light grey
};

constexpr uint8_t attr_fg_mask = 0x07;
constexpr uint8_t attr_bright = 0x08;
constexpr uint8_t attr_bg_mask = 0x70;
constexpr uint8_t attr_blink = 0x80;
constexpr int attr_bg_shift = 4;
constexpr uint8_t ansi_bright_offset = 8;
constexpr uint8_t ansi_black = 0, ansi_light_grey = 7;

// The monochrome adapter's cases, on the attribute without intensity and blink.
constexpr uint8_t mono_invisible = 0x00;
constexpr uint8_t mono_reverse = 0x70;
constexpr uint8_t mono_underline = 0x01;

constexpr pen pen_of_attr(uint8_t attr, bool mono, colour_depth depth) {
  bool bright = attr & attr_bright;
  pen p;
  p.blink = attr & attr_blink;
  uint8_t fg;
  if (mono) {
    uint8_t kind = attr & (attr_fg_mask | attr_bg_mask);
    if (kind == mono_invisible) return pen{ansi_black, ansi_black, false, false, false};
    if (kind == mono_reverse) return pen{ansi_black, ansi_light_grey, false, p.blink, false};
    p.underline = kind == mono_underline;
    fg = ansi_light_grey;
    p.bg = ansi_black;
  } else {
    fg = ansi_of_bios_colour[attr & attr_fg_mask];
    p.bg = ansi_of_bios_colour[(attr & attr_bg_mask) >> attr_bg_shift];
  }
  if (bright && depth == colour_depth::sixteen) {
    fg = uint8_t(fg + ansi_bright_offset);
  } else if (bright) {
    p.bold = true;
  }
  p.fg = fg;
  return p;
}

}  // namespace host
