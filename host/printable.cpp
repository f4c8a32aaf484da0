// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/printable.h"

#include <cstdint>
#include <cstdio>

namespace host {

namespace {

void add_hex(std::string& out, uint8_t b) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", b);
  out += hex;
}

// The length of the UTF-8 sequence at text[i] when it is a whole, shortest one for a
// character that prints; 0 otherwise.
size_t printing_sequence(std::string_view text, size_t i) {
  auto b = uint8_t(text[i]);
  size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto c = uint8_t(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  bool shortest = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800) || (len == 4 && cp >= 0x10000);
  // C1 controls, surrogates, and the invisible ones that reorder or hide text: the line and
  // paragraph separators, the zero-width marks, the bidirectional overrides, the byte order mark.
  bool invisible = (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
                   (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
  bool printing = cp > 0x9F && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF && !invisible;
  return shortest && printing ? len : 0;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto b = uint8_t(text[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += char(b);
      ++i;
    } else if (size_t len = b >= 0x80 ? printing_sequence(text, i) : 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      add_hex(out, b);
      ++i;
    }
  }
  return out;
}

std::string printable_name(std::string_view name) {
  if (name.find_first_of(" \t'\"") == std::string_view::npos) return printable(name);
  std::string out = "'";
  for (char c : printable(name)) {
    if (c == '\'') out += "\\x27";
    else out += c;
  }
  return out + "'";
}

}  // namespace host
