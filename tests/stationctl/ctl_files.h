// SPDX-License-Identifier: GPL-2.0-or-later
// Files in stationctl's tests: read whole, written, and a profile's settings without comments.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace test {

inline std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string settings_part(const std::string& profile) {
  std::string out, line;
  std::istringstream in(profile);
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out += line + "\n";
  return out;
}

}  // namespace test
