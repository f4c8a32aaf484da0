// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's key events to BIOS key codes: the shared table's keys, and what only a
// console reports (keys going up, repeats, AltGr, keys without a name).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/win/console_keys.h"
#include "tests/support/bios_key_table.h"

namespace {

using codes = std::vector<uint16_t>;

codes codes_of(const host::win::key_record& key) {
  codes out;
  host::win::console_key_codes(key, out);
  return out;
}

host::win::key_record pressed(uint16_t vk, char16_t unit, uint32_t state = 0) {
  host::win::key_record k;
  k.virtual_key = vk;
  k.unit = unit;
  k.state = state;
  return k;
}

TEST(ConsoleKeys, TheSharedTableGivesTheBiosCodes) {
  for (const auto& row : bios_keys::table) {
    const auto& e = row.windows;
    EXPECT_EQ(codes_of(pressed(e.virtual_key, e.unit, e.state)), codes{row.bios}) << row.what;
  }
}

struct console_case {
  const char* what;
  host::win::key_record key;
  codes expected;
};

// State bits, from Windows' documentation.
constexpr uint32_t right_alt = 0x0001, left_alt = 0x0002, right_ctrl = 0x0004, left_ctrl = 0x0008,
                   shift = 0x0010, num_lock = 0x0020, caps_lock = 0x0080, enhanced = 0x0100;

const console_case console_cases[] = {
    {"a key going up", {false, 1, 0x41, u'a', 0}, {}},
    {"a key held: its repeat count", {true, 3, 0x41, u'a', 0}, {0x1E61, 0x1E61, 0x1E61}},
    {"Shift alone", {true, 1, 0x10, 0, shift}, {}},
    {"Ctrl alone", {true, 1, 0x11, 0, left_ctrl}, {}},
    {"Alt alone", {true, 1, 0x12, 0, left_alt}, {}},
    {"Caps Lock and Num Lock lights change nothing", {true, 1, 0x41, u'A', caps_lock | num_lock}, {0x1E41}},
    {"the right Ctrl as the left", {true, 1, 0x41, 0x01, right_ctrl}, {0x1E01}},
    {"the right Alt as the left", {true, 1, 0x58, u'x', right_alt}, {0x2D00}},
    {"Alt-X with no character", {true, 1, 0x58, 0, left_alt}, {0x2D00}},
    {"Alt-Space", {true, 1, 0x20, u' ', left_alt}, {0x3920}},
    {"Alt-=", {true, 1, 0xBB, u'=', left_alt}, {0x8300}},
    {"AltGr-Q types @ (German layout)", {true, 1, 0x51, u'@', right_alt | left_ctrl}, {0x0340}},
    {"a Cyrillic letter the console names no key for", {true, 1, 0, u'ч', 0}, {0x2DE7}},
    {"Alt with it", {true, 1, 0, u'ч', left_alt}, {0x2D00}},
    {"Ctrl-X on the Russian layout", {true, 1, 0x58, 0x18, left_ctrl}, {0x2D18}},
    {"Ctrl with a letter but no control character", {true, 1, 0x41, 0, left_ctrl}, {0x1E01}},
    {"Ctrl-[ (the console tells it from Esc)", {true, 1, 0xDB, 0x1B, left_ctrl}, {0x1A1B}},
    {"Ctrl-2 (NUL)", {true, 1, 0x32, 0, left_ctrl}, {0x0300}},
    {"Ctrl-6", {true, 1, 0x36, 0x1E, left_ctrl | shift}, {0x071E}},
    {"Ctrl-Space", {true, 1, 0x20, u' ', left_ctrl}, {0x3920}},
    {"Ctrl-1: no Ctrl code, the digit", {true, 1, 0x31, u'1', left_ctrl}, {0x0231}},
    {"keypad Enter", {true, 1, 0x0D, u'\r', enhanced}, {0x1C0D}},
    {"keypad 7 with Num Lock: the digit", {true, 1, 0x67, u'7', num_lock}, {0x0837}},
    {"a character code page 866 lacks", {true, 1, 0, u'中', 0}, {}},
    {"half of a surrogate pair", {true, 1, 0, char16_t(0xD83D), 0}, {}},
    {"a dead key (no character)", {true, 1, 0xDE, 0, 0}, {}},
};

TEST(ConsoleKeys, WhatOnlyAConsoleReports) {
  for (const auto& c : console_cases) EXPECT_EQ(codes_of(c.key), c.expected) << c.what;
}

TEST(ConsoleKeys, CodesAreAppended) {
  codes out{0x1234};
  host::win::console_key_codes(pressed(0x70, 0), out);
  EXPECT_EQ(out, (codes{0x1234, 0x3B00}));
}

}  // namespace
