// SPDX-License-Identifier: GPL-2.0-or-later
// JSON strings.
#include "stationctl/json.h"

#include <cstdio>

#include "pc/cp866.h"

namespace stationctl {

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_strings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + json_string(items[i]);
  return out + "]";
}

std::string utf8_of_cp866(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += pc::cp866_utf8[uint8_t(c)].view();
  return out;
}

}  // namespace stationctl
