// SPDX-License-Identifier: GPL-2.0-or-later
// The SGR codes in a terminal's output, for tests that check which renditions were sent.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace test {

// Every parameter of every SGR sequence (ESC [ ... m) in bytes, in order; an empty parameter
// list counts as "0".
inline std::vector<std::string> sgr_codes(const std::string& bytes) {
  std::vector<std::string> codes;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::string params = bytes.substr(at + 2, end - at - 2);
    for (size_t from = 0; from <= params.size();) {
      size_t to = std::min(params.find(';', from), params.size());
      std::string code = params.substr(from, to - from);
      codes.push_back(code.empty() ? "0" : code);
      from = to + 1;
    }
  }
  return codes;
}

// Whether code is one of the renditions a VT100 knows (normal, bold, underline, blink, reverse).
inline bool vt100_rendition(const std::string& code) {
  return code == "0" || code == "1" || code == "4" || code == "5" || code == "7";
}

}  // namespace test
