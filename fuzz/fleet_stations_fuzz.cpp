// SPDX-License-Identifier: GPL-2.0-or-later
// The stations file against any text: every refusal names the file and a line the text has;
// every station taken has a name of the portable file name characters (so DIR/NAME.profile
// stays in DIR), a name no other station has, a mapping, and its lines come in order. Names in
// network mappings are not resolved: a fuzzer's names must not reach a name server.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "stationctl/fleet_stations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto got = stationctl::fleet_stations_parse(text, "f", stationctl::name_lookup::numeric_only);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const std::string& r : got.refusals) {
    if (r == "f: no stations") continue;
    if (r.rfind("f:", 0) != 0) __builtin_trap();
    size_t line = std::stoul(r.substr(2));
    if (line < 1 || line > lines) __builtin_trap();
  }
  std::set<std::string> names;
  int last = 0;
  for (const stationctl::fleet_station& s : got.stations) {
    if (s.name.empty() || s.name[0] == '.' || s.name[0] == '-' || s.name.size() > 64) __builtin_trap();
    if (s.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
        std::string::npos)
      __builtin_trap();
    if (!names.insert(s.name).second || s.mapping.empty() || s.line <= last) __builtin_trap();
    last = s.line;
  }
  return 0;
}
