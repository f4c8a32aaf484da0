// SPDX-License-Identifier: GPL-2.0-or-later
// A ports file of any content. Accepted, every port it sets has a line within the file that
// holds "COMn=" and a value the mapping reads as a kind other than invalid; refused, the
// reason starts with the file's name and a line number within the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/ports_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (char c : text) lines += c == '\n';
  host::ports_file_values out;
  std::string error;
  if (!host::ports_file_parse(text, "F", out, error)) {
    if (!error.starts_with("F:")) __builtin_trap();
    int line = std::stoi(error.substr(2));
    if (line < 1 || line > lines) __builtin_trap();
    return 0;
  }
  for (int n = 1; n <= host::com_ports; ++n) {
    const auto& value = out.value[size_t(n - 1)];
    int line = out.line[size_t(n - 1)];
    if (bool(value) != (line != 0)) __builtin_trap();
    if (!value) continue;
    if (line < 1 || line > lines) __builtin_trap();
    if (host::com_parse(n, value->c_str()).kind == host::com_kind::invalid) __builtin_trap();
    if (text.find("COM" + std::to_string(n)) == std::string_view::npos) __builtin_trap();
  }
  return 0;
}
