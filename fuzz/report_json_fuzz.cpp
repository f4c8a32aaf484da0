// SPDX-License-Identifier: GPL-2.0-or-later
// report --json from any reply the station can send: one line, one flat object whose keys are
// the schema's, in its order, each once, and whose values are null, plain decimal numbers or
// well-formed strings of UTF-8 with every control character escaped.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stationcfg/params.h"
#include "stationcfg/station_link.h"
#include "stationctl/report_output.h"

namespace {

// Past a JSON string starting at at (its opening quote); traps on anything malformed.
size_t past_string(const std::string& s, size_t at) {
  if (s[at] != '"') __builtin_trap();
  for (++at; at < s.size(); ++at) {
    auto c = uint8_t(s[at]);
    if (c == '"') return at + 1;
    if (c < 0x20) __builtin_trap();
    if (c == '\\') {
      ++at;
      if (at >= s.size()) __builtin_trap();
      if (s[at] == 'u') {
        if (at + 4 >= s.size()) __builtin_trap();
        for (size_t k = 1; k <= 4; ++k)
          if (!std::isxdigit(uint8_t(s[at + k]))) __builtin_trap();
        at += 4;
      } else if (std::string_view("\"\\/bfnrt").find(s[at]) == std::string_view::npos) {
        __builtin_trap();
      }
      continue;
    }
    if (c >= 0x80) {  // one UTF-8 sequence, no overlong form
      int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
      if (more < 0 || c > 0xF4 || at + size_t(more) >= s.size()) __builtin_trap();
      for (int k = 1; k <= more; ++k)
        if ((uint8_t(s[at + size_t(k)]) & 0xC0) != 0x80) __builtin_trap();
      at += size_t(more);
    }
  }
  __builtin_trap();
}

size_t past_value(const std::string& s, size_t at) {
  if (s.compare(at, 4, "null") == 0) return at + 4;
  if (s[at] == '"') return past_string(s, at);
  size_t end = at;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  if (end == at || end - at > 9 || (s[at] == '0' && end - at > 1)) __builtin_trap();
  return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size = std::min(size, stationcfg::reply_buf_size - 2);
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  stationcfg::parse_report(text.data());
  const std::string json = stationctl::report_json();
  if (json.rfind("{\"schema\":1", 0) != 0 || json.size() < 2 || json.substr(json.size() - 2) != "}\n") __builtin_trap();
  size_t at = std::string("{\"schema\":1").size();
  for (int row = 0; row < stationcfg::param_rows; ++row) {
    std::string key = ",\"" + stationctl::report_row_name(row) + "\":";
    if (json.compare(at, key.size(), key) != 0) __builtin_trap();
    at = past_value(json, at + key.size());
  }
  if (at != json.size() - 2) __builtin_trap();
  return 0;
}
