// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 866: the PC's Russian character set, with the PC glyphs of the control codes.
//
// Texts are written as readable UTF-8 in the source and turned into their code page 866 bytes
// by the compiler: `constexpr auto title = pc::cp866("Выход");` An unmappable character is a
// compile-time error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Unicode code point shown for each byte; 0x00 is a blank, 0x01-0x1F and 0x7F are PC glyphs.
inline constexpr std::array<char32_t, 256> cp866_unicode = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // blank ☺ ☻ ♥ ♦ ♣ ♠ •
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑ ↓ → ← ∟ ↔ ▲ ▼
  };
  constexpr char32_t box[48] = {
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
  };
  constexpr char32_t high[16] = {
      0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0 Ё ё Є є Ї ї Ў ў
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8 ° ∙ · √ № ¤ ■ nbsp
  };
  for (int i = 0; i < 32; ++i) t[size_t(i)] = low[i];
  for (int i = 0x20; i < 0x7F; ++i) t[size_t(i)] = char32_t(i);
  t[0x7F] = 0x2302;  // ⌂
  for (int i = 0; i < 48; ++i) t[size_t(0x80 + i)] = char32_t(0x0410 + i);  // А..Я а..п
  for (int i = 0; i < 48; ++i) t[size_t(0xB0 + i)] = box[i];
  for (int i = 0; i < 16; ++i) t[size_t(0xE0 + i)] = char32_t(0x0440 + i);  // р..я
  for (int i = 0; i < 16; ++i) t[size_t(0xF0 + i)] = high[i];
  return t;
}();

// A code point as UTF-8.
struct utf8_glyph {
  char bytes[4] = {};
  uint8_t length = 0;
  constexpr std::string_view view() const { return {bytes, length}; }
};

constexpr utf8_glyph utf8_encode(char32_t cp) {
  utf8_glyph g;
  if (cp < 0x80) {
    g.bytes[g.length++] = char(cp);
  } else if (cp < 0x800) {
    g.bytes[g.length++] = char(0xC0 | cp >> 6);
    g.bytes[g.length++] = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    g.bytes[g.length++] = char(0xE0 | cp >> 12);
    g.bytes[g.length++] = char(0x80 | (cp >> 6 & 0x3F));
    g.bytes[g.length++] = char(0x80 | (cp & 0x3F));
  } else {
    g.bytes[g.length++] = char(0xF0 | cp >> 18);
    g.bytes[g.length++] = char(0x80 | (cp >> 12 & 0x3F));
    g.bytes[g.length++] = char(0x80 | (cp >> 6 & 0x3F));
    g.bytes[g.length++] = char(0x80 | (cp & 0x3F));
  }
  return g;
}

inline void append_utf8(std::string& out, char32_t cp) { out += utf8_encode(cp).view(); }

// Each byte's glyph (cp866_unicode) as UTF-8.
inline constexpr std::array<utf8_glyph, 256> cp866_utf8 = [] {
  std::array<utf8_glyph, 256> t{};
  for (size_t b = 0; b < 256; ++b) t[b] = utf8_encode(cp866_unicode[b]);
  return t;
}();

// The byte of a code point, or -1. Code points below 0x80 are themselves (control codes too).
constexpr int cp866_from_unicode(char32_t cp) {
  if (cp < 0x80) return int(cp);
  for (int b = 0x80; b < 0x100; ++b)
    if (cp866_unicode[size_t(b)] == cp) return b;
  for (int b = 1; b < 0x20; ++b)
    if (cp866_unicode[size_t(b)] == cp) return b;
  if (cp == 0x2302) return 0x7F;
  return -1;
}

// Decode one UTF-8 sequence at s[i]; advances i. Malformed input gives 0xFFFD.
constexpr char32_t utf8_next(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t b0 = byte(i);
  int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = extra == 0 ? b0 : char32_t(b0 & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    uint8_t c = byte(i + size_t(k));
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

template <size_t N>
struct cp866_string {
  char bytes[N] = {};
  size_t length = 0;
  constexpr const char* c_str() const { return bytes; }
  constexpr size_t size() const { return length; }
  constexpr std::string_view view() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return view(); }
  constexpr char operator[](size_t i) const { return bytes[i]; }
};

template <size_t N>
consteval cp866_string<N> cp866(const char (&utf8)[N]) {
  cp866_string<N> out;
  std::string_view s(utf8, N - 1);
  size_t i = 0;
  while (i < s.size()) {
    int b = cp866_from_unicode(utf8_next(s, i));
    if (b < 0) throw "character without a code page 866 byte";
    out.bytes[out.length++] = char(b);
  }
  return out;
}

}  // namespace pc
