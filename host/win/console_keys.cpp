// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/win/console_keys.h"

#include <optional>

#include "host/keys_table.h"
#include "pc/cp866.h"

namespace host::win {
namespace {

using keys::special;

// Virtual-key codes of the keys that are not characters, as Windows numbers them.
struct special_vk {
  uint16_t vk;
  special key;
};
constexpr special_vk special_keys[] = {
    {0x08, special::backspace}, {0x09, special::tab},  {0x0D, special::enter}, {0x1B, special::esc},
    {0x21, special::pgup},      {0x22, special::pgdn}, {0x23, special::end},   {0x24, special::home},
    {0x25, special::left},      {0x26, special::up},   {0x27, special::right}, {0x28, special::down},
    {0x2D, special::ins},       {0x2E, special::del},
    {0x70, special::f1},        {0x71, special::f2},   {0x72, special::f3},    {0x73, special::f4},
    {0x74, special::f5},        {0x75, special::f6},   {0x76, special::f7},    {0x77, special::f8},
    {0x78, special::f9},        {0x79, special::f10},  {0x7A, special::f11},   {0x7B, special::f12},
};

// The punctuation keys' virtual-key codes (VK_OEM_*, VK_SPACE) and the character each types on
// the US layout unshifted.
struct character_vk {
  uint16_t vk;
  char key;
};
constexpr character_vk punctuation_keys[] = {
    {0x20, ' '}, {0xBA, ';'}, {0xBB, '='}, {0xBC, ','}, {0xBD, '-'}, {0xBE, '.'},
    {0xBF, '/'}, {0xC0, '`'}, {0xDB, '['}, {0xDC, '\\'}, {0xDD, ']'}, {0xDE, '\''},
};

std::optional<special> special_of(uint16_t vk) {
  for (const auto& e : special_keys)
    if (e.vk == vk) return e.key;
  return std::nullopt;
}

// The US key a virtual-key code names: its unshifted character, 0 for none. Letters and digits
// are their own upper-case ASCII codes.
char us_key_of(uint16_t vk) {
  if (vk >= 'A' && vk <= 'Z') return char(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return char(vk);
  for (const auto& e : punctuation_keys)
    if (e.vk == vk) return e.key;
  return 0;
}

uint8_t ascii_scan(char32_t ch) { return keys::ascii_scan[size_t(ch - 0x20)]; }

bool printable_ascii(char32_t ch) { return ch >= 0x20 && ch < 0x7F; }

// The scan code of a Cyrillic letter's key on the Russian layout, 0 when ch is none.
uint8_t russian_scan(char32_t ch) {
  char32_t lower = ch >= U'А' && ch <= U'Я' ? ch + (U'а' - U'А') : ch == U'Ё' ? U'ё' : ch;
  for (const auto& e : keys::russian_layout)
    if (e.letter == lower) return ascii_scan(char32_t(e.key));
  return 0;
}

// The place on the keyboard of the key that typed unit, 0 when none is known: a Cyrillic letter
// on the Russian layout, an ASCII character on the US one, anything else where vk names it.
uint8_t key_scan(char16_t unit, uint16_t vk) {
  if (uint8_t s = russian_scan(unit)) return s;
  if (printable_ascii(unit)) return ascii_scan(unit);
  char key = us_key_of(vk);
  return key ? ascii_scan(char32_t(key)) : 0;
}

// Alt with a character key: the digit row has codes of its own, Alt-Space is a space.
uint16_t alt_code(uint8_t scan) {
  constexpr uint8_t first_digit_scan = 0x02, last_digit_scan = 0x0D, space_scan = 0x39;
  constexpr uint16_t alt_1 = 0x7800;
  if (scan >= first_digit_scan && scan <= last_digit_scan) return uint16_t(alt_1 + ((scan - first_digit_scan) << 8));
  if (scan == space_scan) return 0x3920;
  return uint16_t(scan << 8);
}

// Ctrl with a character key, or 0 when the BIOS has none for it. The letter comes from the
// key's name, or from the control character when the console names no key.
uint16_t ctrl_code(char16_t unit, uint16_t vk) {
  char key = us_key_of(vk);
  if (key == 0 && unit >= 0x01 && unit <= 0x1A) key = char('a' + unit - 1);
  if (key == 0) return 0;
  uint8_t scan = ascii_scan(char32_t(key));
  if (key >= 'a' && key <= 'z') return uint16_t(scan << 8 | (key - 'a' + 1));
  for (const auto& e : keys::ctrl_table)
    if (e.scan == scan) return e.code;
  return 0;
}

// A character as typed: its key's scan code and its code page 866 byte (the byte alone for a
// character on no key); 0 for a character code page 866 lacks.
uint16_t char_code(char16_t unit, uint16_t vk) {
  int byte = pc::cp866_from_unicode(unit);
  if (unit == 0 || byte < 0) return 0;
  return uint16_t(key_scan(unit, vk) << 8 | byte);
}

uint16_t code_of(const key_record& k) {
  const bool shift = k.state & key_state::shift;
  bool ctrl = k.state & (key_state::left_ctrl | key_state::right_ctrl);
  bool alt = k.state & (key_state::left_alt | key_state::right_alt);
  // AltGr is Right Alt with Left Ctrl: a key that types a character with it types that character.
  if ((k.state & key_state::right_alt) && (k.state & key_state::left_ctrl) && k.unit >= 0x20) ctrl = alt = false;
  if (auto key = special_of(k.virtual_key)) {
    const auto& row = keys::special_table[size_t(*key)];
    return alt ? row.alt : ctrl ? row.ctrl : shift ? row.shift : row.plain;
  }
  if (k.unit >= 0xD800 && k.unit <= 0xDFFF) return 0;
  if (alt) {
    uint8_t scan = key_scan(k.unit, k.virtual_key);
    return scan ? alt_code(scan) : 0;
  }
  if (ctrl)
    if (uint16_t c = ctrl_code(k.unit, k.virtual_key)) return c;
  return k.unit < 0x20 ? 0 : char_code(k.unit, k.virtual_key);
}

}  // namespace

void console_key_codes(const key_record& key, std::vector<uint16_t>& out) {
  if (!key.down) return;
  uint16_t code = code_of(key);
  if (code == 0) return;
  out.insert(out.end(), key.repeat == 0 ? 1 : key.repeat, code);
}

}  // namespace host::win
