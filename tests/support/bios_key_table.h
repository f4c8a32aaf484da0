// SPDX-License-Identifier: GPL-2.0-or-later
// Keys and the codes the PC BIOS gives for them (INT 16h, function 0: scan code << 8 | ASCII
// code, US keyboard; Cyrillic letters with the scan code of their key on the Russian layout and
// their code page 866 byte), each with what a terminal on Linux sends for it (xterm's bytes)
// and what the Windows console reports for it (a KEY_EVENT_RECORD's virtual-key code, UTF-16
// unit and control key state). The codes are written from the BIOS's scan code table, the
// virtual-key codes and state bits from Windows' documentation, so that both key decoders are
// held to the same codes and neither to the other's.
#pragma once

#include <cstdint>
#include <string_view>

namespace bios_keys {

// dwControlKeyState bits.
constexpr uint32_t right_alt = 0x0001, left_alt = 0x0002, left_ctrl = 0x0008, shift = 0x0010;

struct console_event {
  uint16_t virtual_key;
  char16_t unit;
  uint32_t state;
};

struct key_row {
  const char* what;
  uint16_t bios;
  std::string_view xterm;
  console_event windows;
};

inline constexpr key_row table[] = {
    // Characters.
    {"a", 0x1E61, "a", {0x41, u'a', 0}},
    {"Shift-A", 0x1E41, "A", {0x41, u'A', shift}},
    {"x", 0x2D78, "x", {0x58, u'x', 0}},
    {"1", 0x0231, "1", {0x31, u'1', 0}},
    {"0", 0x0B30, "0", {0x30, u'0', 0}},
    {"Shift-2 (@)", 0x0340, "@", {0x32, u'@', shift}},
    {"space", 0x3920, " ", {0x20, u' ', 0}},
    {";", 0x273B, ";", {0xBA, u';', 0}},
    {"/", 0x352F, "/", {0xBF, u'/', 0}},
    {"[", 0x1A5B, "[", {0xDB, u'[', 0}},
    // Cyrillic letters: code page 866 bytes on the Russian layout's keys.
    {"й (Q)", 0x10A9, "й", {0x51, u'й', 0}},
    {"ч (X)", 0x2DE7, "ч", {0x58, u'ч', 0}},
    {"Shift-ф (A)", 0x1E94, "Ф", {0x41, u'Ф', shift}},
    {"ж (;)", 0x27A6, "ж", {0xBA, u'ж', 0}},
    {"ю (.)", 0x34EE, "ю", {0xBE, u'ю', 0}},
    {"ё (`)", 0x29F1, "ё", {0xC0, u'ё', 0}},
    // A code page 866 character on no key: the byte alone.
    {"№", 0x00FC, "№", {0x00, u'№', 0}},
    // Alt with letters, digits and others: the scan code alone, the digit row's own codes.
    {"Alt-X", 0x2D00, "\x1bx", {0x58, u'x', left_alt}},
    {"Alt-A", 0x1E00, "\x1b" "a", {0x41, u'a', left_alt}},
    {"Alt-Shift-X", 0x2D00, "\x1bX", {0x58, u'X', left_alt | shift}},
    {"Alt-1", 0x7800, "\x1b" "1", {0x31, u'1', left_alt}},
    {"Alt-0", 0x8100, "\x1b" "0", {0x30, u'0', left_alt}},
    {"Alt-ч (X)", 0x2D00, "\x1bч", {0x58, u'ч', left_alt}},
    {"Alt-F4", 0x6B00, "\x1b[1;3S", {0x73, 0, left_alt}},
    {"Alt-Up", 0x9800, "\x1b[1;3A", {0x26, 0, left_alt}},
    {"Alt-Backspace", 0x0E00, "\x1b\x7f", {0x08, 0x08, left_alt}},
    // Ctrl with letters.
    {"Ctrl-A", 0x1E01, "\x01", {0x41, 0x01, left_ctrl}},
    {"Ctrl-C", 0x2E03, "\x03", {0x43, 0x03, left_ctrl}},
    {"Ctrl-X", 0x2D18, "\x18", {0x58, 0x18, left_ctrl}},
    {"Ctrl-Z", 0x2C1A, "\x1a", {0x5A, 0x1A, left_ctrl}},
    // Function keys.
    {"F1", 0x3B00, "\x1bOP", {0x70, 0, 0}},
    {"F2", 0x3C00, "\x1bOQ", {0x71, 0, 0}},
    {"F5", 0x3F00, "\x1b[15~", {0x74, 0, 0}},
    {"F10", 0x4400, "\x1b[21~", {0x79, 0, 0}},
    {"F11", 0x8500, "\x1b[23~", {0x7A, 0, 0}},
    {"F12", 0x8600, "\x1b[24~", {0x7B, 0, 0}},
    {"Shift-F1", 0x5400, "\x1b[1;2P", {0x70, 0, shift}},
    {"Ctrl-F1", 0x5E00, "\x1b[1;5P", {0x70, 0, left_ctrl}},
    // Cursor and editing keys.
    {"Up", 0x4800, "\x1b[A", {0x26, 0, 0}},
    {"Down", 0x5000, "\x1b[B", {0x28, 0, 0}},
    {"Left", 0x4B00, "\x1b[D", {0x25, 0, 0}},
    {"Right", 0x4D00, "\x1b[C", {0x27, 0, 0}},
    {"Ctrl-Left", 0x7300, "\x1b[1;5D", {0x25, 0, left_ctrl}},
    {"Ctrl-Right", 0x7400, "\x1b[1;5C", {0x27, 0, left_ctrl}},
    {"Ins", 0x5200, "\x1b[2~", {0x2D, 0, 0}},
    {"Del", 0x5300, "\x1b[3~", {0x2E, 0, 0}},
    {"Home", 0x4700, "\x1b[H", {0x24, 0, 0}},
    {"End", 0x4F00, "\x1b[F", {0x23, 0, 0}},
    {"PgUp", 0x4900, "\x1b[5~", {0x21, 0, 0}},
    {"PgDn", 0x5100, "\x1b[6~", {0x22, 0, 0}},
    {"Ctrl-Home", 0x7700, "\x1b[1;5H", {0x24, 0, left_ctrl}},
    {"Ctrl-End", 0x7500, "\x1b[1;5F", {0x23, 0, left_ctrl}},
    {"Ctrl-PgUp", 0x8400, "\x1b[5;5~", {0x21, 0, left_ctrl}},
    {"Ctrl-PgDn", 0x7600, "\x1b[6;5~", {0x22, 0, left_ctrl}},
    // Enter, Esc, Backspace, Tab.
    {"Enter", 0x1C0D, "\r", {0x0D, u'\r', 0}},
    {"Ctrl-Enter", 0x1C0A, "\n", {0x0D, u'\n', left_ctrl}},
    {"Esc", 0x011B, "\x1b", {0x1B, 0x1B, 0}},
    {"Backspace", 0x0E08, "\x7f", {0x08, 0x08, 0}},
    {"Tab", 0x0F09, "\t", {0x09, u'\t', 0}},
    {"Shift-Tab", 0x0F00, "\x1b[Z", {0x09, 0, shift}},
};

}  // namespace bios_keys
