// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_stations.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/com_mapping.h"
#include "pc/cp866.h"

namespace stationctl {

namespace {

constexpr size_t name_max = 64;

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

bool good_name(std::string_view name) {
  if (name.empty() || name.size() > name_max || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!name_char(c)) return false;
  return true;
}

// What is wrong with the characters of a line, or empty: UTF-8 text without control
// characters other than the tab.
std::string text_problem(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    size_t at = i;
    char32_t cp = pc::utf8_next(line, i);
    if (cp == 0xFFFD && line.substr(at, i - at) != "\xEF\xBF\xBD") return "not UTF-8 text";
    if ((cp < 0x20 && cp != '\t') || cp == 0x7F) return "a control character is not text";
  }
  return {};
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// What is wrong with a mapping, or empty.
std::string mapping_problem(const std::string& mapping) {
  host::com_setting s = host::com_parse(1, mapping.c_str());
  if (s.kind == host::com_kind::none) return "mapping \"" + mapping + "\" names no port";
  if (s.kind == host::com_kind::invalid) return "mapping \"" + mapping + "\": " + s.problem;
  return {};
}

// A simulated station lives inside its own process, so any number of lines may name one; any
// other mapping is a line that only one process can hold.
bool shared_mapping(const std::string& mapping) {
  return host::com_parse(1, mapping.c_str()).kind == host::com_kind::sim;
}

// What tells two mappings apart: a device by its device number (so that /dev/pts/3,
// /dev//pts/3 and a link to it are one line), anything else by its text.
std::string mapping_key(const std::string& mapping) {
  host::com_setting s = host::com_parse(1, mapping.c_str());
  struct stat st {};
  if (s.kind == host::com_kind::device && ::stat(s.target.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return "device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  return mapping;
}

std::string folder_of(const std::string& file_name) {
  return std::filesystem::path(file_name).parent_path().string();
}

}  // namespace

fleet_stations fleet_stations_parse(std::string_view text, const std::string& file_name) {
  fleet_stations out;
  std::map<std::string, int, std::less<>> name_lines, mapping_lines;
  std::map<std::string, std::string, std::less<>> mapping_names;
  std::string folder = folder_of(file_name);
  int number = 0;
  auto refuse = [&](const std::string& why) {
    out.refusals.push_back(file_name + ":" + std::to_string(number) + ": " + why);
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::string why = text_problem(line); !why.empty()) {
      refuse(why);
      continue;
    }
    auto fields = split_fields(line);
    if (fields.empty()) continue;
    if (fields.size() == 1) {
      refuse("a mapping is missing after the name (NAME MAPPING [PASSWORD-FILE])");
      continue;
    }
    if (fields.size() > 3) {
      refuse("too many fields (NAME MAPPING [PASSWORD-FILE])");
      continue;
    }
    fleet_station st{std::string(fields[0]), std::string(fields[1]), "", number};
    bool good = true;
    if (!good_name(st.name)) {
      refuse("name \"" + st.name + "\": letters, digits, '.', '_' and '-' only, not starting with '.' or '-', at most " +
             std::to_string(name_max) + " characters");
      good = false;
    } else if (auto seen = name_lines.find(st.name); seen != name_lines.end()) {
      refuse("name \"" + st.name + "\" is already used on line " + std::to_string(seen->second));
      good = false;
    }
    if (std::string why = mapping_problem(st.mapping); !why.empty()) {
      refuse(why);
      good = false;
    } else if (auto seen = mapping_lines.find(mapping_key(st.mapping));
               seen != mapping_lines.end() && !shared_mapping(st.mapping)) {
      refuse("mapping \"" + st.mapping + "\" is already used by \"" + mapping_names[seen->first] + "\" on line " +
             std::to_string(seen->second));
      good = false;
    }
    if (fields.size() == 3) {
      std::filesystem::path p{std::string(fields[2])};
      st.password_file = p.is_relative() && !folder.empty() ? (std::filesystem::path(folder) / p).string() : p.string();
    }
    if (!good) continue;
    name_lines.emplace(st.name, number);
    mapping_lines.emplace(mapping_key(st.mapping), number);
    mapping_names.emplace(mapping_key(st.mapping), st.name);
    out.stations.push_back(std::move(st));
  }
  if (out.stations.empty() && out.refusals.empty()) out.refusals.push_back(file_name + ": no stations");
  return out;
}

fleet_stations fleet_stations_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fleet_stations out;
    out.refusals.push_back(path + ": " + std::strerror(errno));
    return out;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return fleet_stations_parse(text.str(), path);
}

}  // namespace stationctl
