// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter report parser against any reply the station can send: it must read nothing past
// the reply's NUL, write nothing past param_table, keep every row a NUL-terminated text within
// its 20 bytes, and fill rows only with what the reply said (or a Russian state word).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stationcfg/params.h"
#include "stationcfg/station_link.h"

namespace {

using stationcfg::param_rows;
using stationcfg::param_table;
using stationcfg::param_width;

constexpr char row_filler = '\x5A';  // what the rows hold before the parse

bool is_translation(const char* row) {
  size_t n = std::strlen(row);
  for (const auto& t : stationcfg::value_translation)
    if (t.russian.substr(0, n) == std::string_view(row, n)) return true;
  return false;
}

void check_rows(const char* text) {
  for (int r = 0; r < param_rows; ++r) {
    const char* row = param_table[r];
    if (!std::memchr(row, '\0', param_width)) __builtin_trap();  // runs into the next row
    if (row[0] == '\0') continue;
    if (std::strchr(row, '\r')) __builtin_trap();  // a value ends at its line's CR
    if (!std::strstr(text, row) && !is_translation(row)) __builtin_trap();  // not from the reply
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool direct = data[0] & 1;  // store_values alone, at any row and count
  int16_t row = int16_t((data[0] >> 1) % param_rows);
  int16_t count = int16_t(1 + (data[0] >> 1) % 16);
  ++data;
  --size;
  // A reply as read_reply leaves it: at most reply_buf_size - 2 characters, then NUL. The heap
  // copy is exactly that long so that the sanitizer sees any read past the NUL.
  size = std::min(size, stationcfg::reply_buf_size - 2);
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  std::memset(param_table, row_filler, sizeof param_table);
  if (direct) {
    // One line's values, as parse_report hands them over: the line ends at its CR.
    if (char* cr = std::strchr(text.data(), '\r')) *cr = '\0';
    stationcfg::clear_params();
    stationcfg::store_values(text.data(), row, count);
  } else {
    stationcfg::parse_report(text.data());
  }
  check_rows(text.data());
  return 0;
}
