// SPDX-License-Identifier: GPL-2.0-or-later
// Keys: the kit's key reader with its hot keys, the Escape switch, and the one-key prompt.
//
// Key codes are BIOS codes: scan code in the high byte, the character (code page 866) in the low
// byte, 0 there for keys without one.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace winkit {

namespace keys {
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t ctrl_enter = 0x1C0A;
constexpr uint16_t esc = 0x011B;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t tab = 0x0F09;
constexpr uint16_t shift_tab = 0x0F00;
constexpr uint16_t up = 0x4800;
constexpr uint16_t down = 0x5000;
constexpr uint16_t left = 0x4B00;
constexpr uint16_t right = 0x4D00;
constexpr uint16_t home = 0x4700;
constexpr uint16_t end = 0x4F00;
constexpr uint16_t del = 0x5300;
constexpr uint16_t alt_x = 0x2D00;
}  // namespace keys

// Whether a key code is the named key. Keys that carry a character (Enter, Ctrl-Enter, Esc,
// Backspace, Tab) match on the character, whatever the scan code (the keypad's Enter too);
// the others on the whole code.
bool is_key(uint16_t code, uint16_t named);
// The character of a key (low byte), 0 for keys without one.
inline uint8_t key_char(uint16_t code) { return uint8_t(code & 0xFF); }
// Upper case in code page 866: Latin a-z, Cyrillic а-я and ё; everything else is itself.
uint8_t upper_cp866(uint8_t ch);

// Hot keys: a key code and its handler. Whenever the kit reads a key (menus, forms, prompts) and
// it is a hot key, the handler runs and the key is swallowed; the active window, the cursor
// position and the cursor shape are put back afterwards, so the reading goes on where it was.
using hot_key_handler = std::function<void()>;
struct hot_key {
  uint16_t key;
  hot_key_handler handler;
};
using hot_key_list = std::vector<hot_key>;
// Defines (or redefines) a hot key.
void define_hot_key(uint16_t key, hot_key_handler handler);
// Takes the whole list away (the kit then has none) and gives it back.
hot_key_list take_hot_keys();
void give_hot_keys(hot_key_list list);

// The Escape switch: on at start. Off, Esc cancels no menu bar, form or prompt (it still closes
// an open pull-down).
void set_escape(bool on);
bool escape_on();

// Waits for a key that is not a hot key and returns it (an idle point while none is typed).
uint16_t read_key();
// Throws away every key waiting in the keyboard buffer.
void flush_keys();

// One-key prompt at the active window's cursor: waits for one of `choices` in either case (Enter
// counts as `default_choice`; every other key is ignored, Esc too while the Escape switch is
// off), echoes it there in upper case and returns it in upper case. With Escape on, Esc gives -1
// (error_escape).
int prompt_key(std::string_view choices, uint8_t default_choice);

}  // namespace winkit
