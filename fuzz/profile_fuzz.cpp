// SPDX-License-Identifier: GPL-2.0-or-later
// The profile reader against any file: it refuses or takes, never reads past the text, and what
// it takes is within the ranges, written back by save's writer and read again to the same values;
// a refusal always names the file and a line the text has.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stationctl/profile_file.h"
#include "stationctl/profile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stationctl;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  profile p;
  std::string error;
  if (!read_profile(text, "f", p, error)) {
    if (error.rfind("f:", 0) != 0) __builtin_trap();
    size_t line = std::stoul(error.substr(2));
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 1 || line > lines) __builtin_trap();
    return 0;
  }
  for (int i = 0; i < setting_count; ++i)
    if (p.values[size_t(i)] && !range_error(i, *p.values[size_t(i)]).empty()) __builtin_trap();
  profile back;
  if (!read_profile(profile_text(p, {"m", "s", "COM1", 0}), "f", back, error)) __builtin_trap();
  if (back.values != p.values) __builtin_trap();
  return 0;
}
