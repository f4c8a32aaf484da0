// SPDX-License-Identifier: GPL-2.0-or-later
// The COM mapping text (COM1..COM4 from the environment) against any value. Whatever it holds,
// it is read as exactly one kind; a tcp: target splits into a host and a port from 1 to 65535
// that put together give the target back; a refused value says why; and the mapping's name in
// messages never shows a password it was given.
//
// Input: one byte for the port number, then the value (NUL ends it, as in the environment).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/com_mapping.h"
#include "host/tcp_wire.h"

namespace {

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void check_tcp(const std::string& target) {
  std::string host_name, port;
  if (!host::tcp_split_target(target, host_name, port)) __builtin_trap();
  if (host_name.empty() || !all_digits(port) || port.size() > 5 || std::stoul(port) < 1 || std::stoul(port) > 65535)
    __builtin_trap();
  // Put together again, with or without the brackets it came in.
  if (target != "[" + host_name + "]:" + port && target != host_name + ":" + port) __builtin_trap();
}

// Every key=value item whose key starts with "pas" shows "***" for its value.
void check_described_sim(const std::string& options, const std::string& described) {
  size_t colon = described.find("=sim:");
  if (colon == std::string::npos) return;
  std::string shown = described.substr(colon + 5);
  size_t a = 0, b = 0;
  for (;;) {
    size_t ea = options.find(',', a), eb = shown.find(',', b);
    std::string item = options.substr(a, ea == std::string::npos ? ea : ea - a);
    std::string seen = shown.substr(b, eb == std::string::npos ? eb : eb - b);
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (eq != std::string::npos && key.starts_with("pas")) {
      if (seen != item.substr(0, eq) + "=***") __builtin_trap();
    } else if (seen != item) {
      __builtin_trap();
    }
    if ((ea == std::string::npos) != (eb == std::string::npos)) __builtin_trap();
    if (ea == std::string::npos) return;
    a = ea + 1;
    b = eb + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = 1 + data[0] % host::com_ports;
  const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string env_value = value.substr(0, value.find('\0'));
  const bool unset = data[0] & 0x80;
  host::com_setting s = host::com_parse(n, unset ? nullptr : env_value.c_str());
  const std::string described = host::com_describe(n, s);
  if (described.rfind("COM" + std::to_string(n), 0) != 0) __builtin_trap();
  switch (s.kind) {
    case host::com_kind::tcp:
    case host::com_kind::rfc2217:
      check_tcp(s.target);
      if (s.by_default || !s.problem.empty()) __builtin_trap();
      break;
    case host::com_kind::invalid:
      if (s.problem.empty()) __builtin_trap();
      break;
    case host::com_kind::sim:
      if (!s.target.empty()) check_described_sim(s.target, described);
      break;
    case host::com_kind::none:
    case host::com_kind::device:
      if (!s.problem.empty()) __builtin_trap();
      if (s.kind == host::com_kind::device && s.target.empty()) __builtin_trap();
      break;
  }
  if (unset != s.by_default) __builtin_trap();
  return 0;
}
