// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/win/ports_location.h"

namespace host::win {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "C:\..." (or "C:/...") and "\\server\share": a path that does not hang on the current
// directory or the current drive's.
bool is_absolute(std::string_view path) {
  bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
               path[1] == ':' && is_separator(path[2]);
  bool unc = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
  return drive || unc;
}

std::string joined(std::string dir, std::string_view rest) {
  if (!is_separator(dir.back())) dir += '\\';
  return dir.append(rest);
}

std::optional<std::string> absolute(const environment_lookup& environment, std::string_view name) {
  std::optional<std::string> value = environment(name);
  if (value && is_absolute(*value)) return value;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> windows_ports_files(const environment_lookup& environment) {
  constexpr std::string_view ours = "kirsa\\ports";
  std::vector<std::string> files;
  if (auto app_data = absolute(environment, "APPDATA"))
    files.push_back(joined(*app_data, ours));
  else if (auto profile = absolute(environment, "USERPROFILE"))
    files.push_back(joined(joined(*profile, "AppData\\Roaming"), ours));
  if (auto program_data = absolute(environment, "ProgramData")) files.push_back(joined(*program_data, ours));
  return files;
}

}  // namespace host::win
