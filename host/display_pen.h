// SPDX-License-Identifier: GPL-2.0-or-later
// PC text attributes as terminal pens (colours and SGR renditions).
//
// Colour adapter: the low nibble is the foreground (bit 3 bright), bits 4-6 the background,
// bit 7 blink. The BIOS numbers colours blue=1, red=4; ANSI numbers them red=1, blue=4. A pen
// holds ANSI indexes; how they reach the terminal depends on its colour depth: the VGA's own
// RGB values where it takes direct colour (a terminal's palette 0-15 is not the VGA's, and
// white on light grey becomes unreadable in xterm's), their nearest entries of the 256-colour
// cube and grey ramp where it has 256 colours, the indexes themselves where it has 16, and the
// dark colours with bold for bright where it has 8. Blink is SGR 5 over the dark background,
// as the BIOS sets it up.
// Monochrome adapter (mode 7): black on black is invisible, 0x70 is reverse video, foreground 1
// on black is underlined, everything else is normal; bit 3 is intensity, bit 7 blink. A
// terminal without colours always gets this rendering, with SGR reverse and blank cells for
// what the adapter draws with black and grey.
#pragma once

#include <cstdint>

namespace host {

enum class colour_depth : uint8_t { none, eight, sixteen, palette256, direct };

struct pen {
  uint8_t fg = 7;  // ANSI palette index 0-15
  uint8_t bg = 0;  // ANSI palette index 0-7
  bool bold = false, blink = false, underline = false;
  bool reverse = false;  // only without colours
  bool hidden = false;   // only without colours: the cell is written as a blank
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

struct rgb {
  uint8_t r, g, b;
  bool operator==(const rgb&) const = default;
};

// The VGA's 16 colours, by ANSI index.
inline constexpr rgb vga_rgb_of_ansi[16] = {
    {0x00, 0x00, 0x00},  // black
    {0xAA, 0x00, 0x00},  // red
    {0x00, 0xAA, 0x00},  // green
    {0xAA, 0x55, 0x00},  // brown
    {0x00, 0x00, 0xAA},  // blue
    {0xAA, 0x00, 0xAA},  // magenta
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0xFF, 0x55, 0x55},  // light red
    {0x55, 0xFF, 0x55},  // light green
    {0xFF, 0xFF, 0x55},  // yellow
    {0x55, 0x55, 0xFF},  // light blue
    {0xFF, 0x55, 0xFF},  // light magenta
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0xFF, 0xFF},  // white
};

// The fixed part of the 256-colour palette: a 6x6x6 cube from 16, a grey ramp from 232.
constexpr uint8_t cube_levels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int cube_first = 16, grey_first = 232, grey_count = 24;

constexpr rgb rgb_of_palette256(int index) {
  if (index >= grey_first) {
    auto v = uint8_t(8 + 10 * (index - grey_first));
    return {v, v, v};
  }
  int i = index - cube_first;
  return {cube_levels[i / 36], cube_levels[i / 6 % 6], cube_levels[i % 6]};
}

// The nearest entry of the cube or grey ramp: entries 0-15 are the terminal's own palette,
// which is what we avoid.
constexpr uint8_t nearest_palette256(rgb want) {
  int best = cube_first, best_distance = 1 << 30;
  for (int i = cube_first; i < grey_first + grey_count; ++i) {
    rgb c = rgb_of_palette256(i);
    int dr = c.r - want.r, dg = c.g - want.g, db = c.b - want.b;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best = i, best_distance = distance;
  }
  return uint8_t(best);
}

inline constexpr auto palette256_of_ansi = [] {
  struct table {
    uint8_t index[16];
  } t{};
  for (int i = 0; i < 16; ++i) t.index[i] = nearest_palette256(vga_rgb_of_ansi[i]);
  return t;
}();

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
  const bool colourless = depth == colour_depth::none;
  mono = mono || colourless;
  bool bright = attr & attr_bright;
  pen p;
  p.blink = attr & attr_blink;
  uint8_t fg;
  if (mono) {
    uint8_t kind = attr & (attr_fg_mask | attr_bg_mask);
    if (kind == mono_invisible) {
      pen dark{ansi_black, ansi_black};
      if (colourless) dark = pen{ansi_light_grey, ansi_black}, dark.hidden = true;
      return dark;
    }
    if (kind == mono_reverse) {
      pen r{ansi_black, ansi_light_grey};
      if (colourless) r = pen{ansi_light_grey, ansi_black}, r.reverse = true;
      r.blink = p.blink;
      return r;
    }
    p.underline = kind == mono_underline;
    fg = ansi_light_grey;
    p.bg = ansi_black;
  } else {
    fg = ansi_of_bios_colour[attr & attr_fg_mask];
    p.bg = ansi_of_bios_colour[(attr & attr_bg_mask) >> attr_bg_shift];
  }
  if (bright && depth >= colour_depth::sixteen) {
    fg = uint8_t(fg + ansi_bright_offset);
  } else if (bright) {
    p.bold = true;
  }
  p.fg = fg;
  return p;
}

}  // namespace host
