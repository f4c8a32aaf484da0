// SPDX-License-Identifier: GPL-2.0-or-later
// The key reader with its hot keys, the Escape switch and the one-key prompt.
#include "winkit/keys.h"

#include <algorithm>

#include "pc/bios.h"
#include "winkit/error.h"
#include "winkit/internal.h"
#include "winkit/window.h"

namespace winkit {

using detail::kit;

namespace {

constexpr uint8_t latin_a = 'a', latin_z = 'z';
constexpr uint8_t cyr_a = 0xA0, cyr_p = 0xAF;   // а..п, upper case 0x80..0x8F
constexpr uint8_t cyr_r = 0xE0, cyr_ya = 0xEF;  // р..я, upper case 0x90..0x9F
constexpr uint8_t cyr_yo = 0xF1;                // ё, upper case 0xF0

}  // namespace

bool is_key(uint16_t code, uint16_t named) {
  if (key_char(named) != 0) return key_char(code) == key_char(named);
  return code == named;
}

uint8_t upper_cp866(uint8_t ch) {
  if (ch >= latin_a && ch <= latin_z) return uint8_t(ch - 0x20);
  if (ch >= cyr_a && ch <= cyr_p) return uint8_t(ch - 0x20);
  if (ch >= cyr_r && ch <= cyr_ya) return uint8_t(ch - 0x50);
  if (ch == cyr_yo) return uint8_t(ch - 1);
  return ch;
}

void define_hot_key(uint16_t key, hot_key_handler handler) {
  auto& list = kit().hot_keys;
  auto it = std::find_if(list.begin(), list.end(), [&](const hot_key& h) { return h.key == key; });
  if (it != list.end())
    it->handler = std::move(handler);
  else
    list.push_back({key, std::move(handler)});
}

hot_key_list take_hot_keys() {
  hot_key_list out;
  out.swap(kit().hot_keys);
  return out;
}

void give_hot_keys(hot_key_list list) { kit().hot_keys = std::move(list); }

void set_escape(bool on) { kit().escape = on; }
bool escape_on() { return kit().escape; }

uint16_t read_key() {
  for (;;) {
    uint16_t key = pc::bios_read_key();
    const auto& list = kit().hot_keys;
    auto it = std::find_if(list.begin(), list.end(), [&](const hot_key& h) { return h.key == key; });
    if (it == list.end() || !it->handler) return key;
    // A copy: the handler may take the list away or redefine its own key.
    hot_key_handler handler = it->handler;
    int active = kit().active;
    int row, col;
    pc::bios_get_cursor(&row, &col);
    uint16_t shape = pc::bios_get_cursor_shape();
    handler();
    if (window_open(active)) kit().active = active;
    pc::bios_set_cursor(row, col);
    pc::bios_set_cursor_shape(uint8_t(shape >> 8), uint8_t(shape));
  }
}

void flush_keys() {
  // Only what is already in the buffer: a look for a new key would wait for one.
  while (pc::keyboard_buffered() > 0) pc::bios_read_key();
}

int prompt_key(std::string_view choices, uint8_t default_choice) {
  for (;;) {
    uint16_t key = read_key();
    uint8_t ch = key_char(key);
    if (is_key(key, keys::enter))
      ch = default_choice;
    else if (is_key(key, keys::esc) && kit().escape)
      return detail::fail(error_escape);
    uint8_t up = upper_cp866(ch);
    if (up == 0) continue;
    bool listed = std::any_of(choices.begin(), choices.end(), [&](char c) { return upper_cp866(uint8_t(c)) == up; });
    if (!listed) continue;
    write_char(up);
    return up;
  }
}

}  // namespace winkit
