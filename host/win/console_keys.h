// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's key events turned into BIOS key codes (scan code << 8 | ASCII code),
// the codes the terminal's key decoder gives for the same keys on Linux.
//
// A key event is what ReadConsoleInputW reports in a KEY_EVENT_RECORD: whether the key went
// down, how many times it repeated, its virtual-key code, the UTF-16 unit it typed (after the
// keyboard layout, Shift and Ctrl) and the state of the control keys. The scan code is that of
// the key's place on a PC keyboard: Cyrillic letters take their key on the Russian layout (as on
// Linux, whatever key the console names), other characters the key their virtual-key code
// names, and characters with neither the code page 866 byte alone. Keys going up, the shift
// keys alone and UTF-16 surrogates (no code page 866 character lies beyond the BMP) give none.
#pragma once

#include <cstdint>
#include <vector>

namespace host::win {

// The Win32 values of the control key state bits (dwControlKeyState).
namespace key_state {
constexpr uint32_t right_alt = 0x0001;
constexpr uint32_t left_alt = 0x0002;
constexpr uint32_t right_ctrl = 0x0004;
constexpr uint32_t left_ctrl = 0x0008;
constexpr uint32_t shift = 0x0010;
constexpr uint32_t num_lock = 0x0020;
constexpr uint32_t scroll_lock = 0x0040;
constexpr uint32_t caps_lock = 0x0080;
constexpr uint32_t enhanced = 0x0100;
}  // namespace key_state

// One KEY_EVENT_RECORD's fields, in the system's own types' widths.
struct key_record {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;
  char16_t unit = 0;
  uint32_t state = 0;
};

// The BIOS codes of one key event, appended to out (as many as it repeats; none for most).
void console_key_codes(const key_record& key, std::vector<uint16_t>& out);

}  // namespace host::win
