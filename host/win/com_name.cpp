// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/win/com_name.h"

namespace host::win {
namespace {

constexpr std::string_view device_prefix = "\\\\.\\";
constexpr int highest_port = 4096;

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - ('a' - 'A')) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// The number of "COMn" (any case), 0 when it is not one.
int port_number(std::string_view name) {
  constexpr std::string_view com = "COM";
  if (name.size() <= com.size() || !same_letters(name.substr(0, com.size()), com)) return 0;
  std::string_view digits = name.substr(com.size());
  if (digits.size() > 4 || digits[0] == '0') return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= highest_port ? n : 0;
}

}  // namespace

std::optional<std::string> com_device_path(std::string_view name) {
  if (name.starts_with(device_prefix)) name.remove_prefix(device_prefix.size());
  int n = port_number(name);
  if (n == 0) return std::nullopt;
  return std::string(device_prefix) + "COM" + std::to_string(n);
}

}  // namespace host::win
