// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/fleet_stations.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <map>

#include "host/com_mapping.h"
#include "host/tcp_link.h"
#include "pc/cp866.h"
#include "stationctl/profile_file.h"
#include "stationctl/profile_reader.h"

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
  if (mapping.size() > mapping_size_max)
    return "a mapping of " + std::to_string(mapping.size()) + " bytes: at most " + std::to_string(mapping_size_max);
  host::com_setting s = host::com_parse(1, mapping.c_str());
  if (s.kind == host::com_kind::none) return "mapping \"" + host::com_mapping_shown(mapping) + "\" names no port";
  if (s.kind == host::com_kind::invalid) return "mapping \"" + host::com_mapping_shown(mapping) + "\": " + s.problem;
  return {};
}

// A simulated station lives inside its own process, so any number of lines may name one; any
// other mapping is a line that only one process can hold.
bool shared_mapping(const std::string& mapping) {
  return host::com_parse(1, mapping.c_str()).kind == host::com_kind::sim;
}

// The addresses a network server is reached at ("net ADDRESS PORT"), whatever its name and
// protocol: tcp:localhost:2000 and rfc2217:127.0.0.1:2000 are one server, which one
// connection takes. A name that does not resolve now is known by its name.
std::vector<std::string> server_keys(const std::string& target, name_lookup lookup) {
  std::string name, port;
  host::tcp_split_target(target, name, port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (lookup == name_lookup::numeric_only ? AI_NUMERICHOST : 0);
  addrinfo* found = nullptr;
  std::vector<std::string> keys;
  if (::getaddrinfo(name.c_str(), port.c_str(), &hints, &found) == 0) {
    for (addrinfo* a = found; a; a = a->ai_next) {
      char address[NI_MAXHOST], service[NI_MAXSERV];
      if (::getnameinfo(a->ai_addr, a->ai_addrlen, address, sizeof address, service, sizeof service,
                        NI_NUMERICHOST | NI_NUMERICSERV) == 0)
        keys.push_back(std::string("net ") + address + " " + service);
    }
    ::freeaddrinfo(found);
  }
  if (keys.empty()) {
    for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    keys.push_back("net name " + name + " " + std::to_string(std::stoi(port)));
  }
  return keys;
}

// What tells two mappings apart: a device by its device number (so that /dev/pts/3,
// /dev//pts/3 and a link to it are one line), a network server by its addresses, anything
// else by its text. Two mappings that share a key are one line.
std::vector<std::string> mapping_keys(const std::string& mapping, name_lookup lookup) {
  host::com_setting s = host::com_parse(1, mapping.c_str());
  struct stat st {};
  if (s.kind == host::com_kind::device && ::stat(s.target.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return {"device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev))};
  if (s.kind == host::com_kind::tcp || s.kind == host::com_kind::rfc2217) return server_keys(s.target, lookup);
  return {mapping};
}

std::string folder_of(const std::string& file_name) {
  return std::filesystem::path(file_name).parent_path().string();
}

}  // namespace

fleet_stations fleet_stations_parse(std::string_view text, const std::string& file_name, name_lookup lookup) {
  fleet_stations out;
  std::map<std::string, int, std::less<>> name_lines;
  std::map<std::string, size_t, std::less<>> mapping_users;  // key -> index in out.stations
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
    std::vector<std::string> keys;
    if (std::string why = mapping_problem(st.mapping); !why.empty()) {
      refuse(why);
      good = false;
    } else if (!shared_mapping(st.mapping)) {
      keys = mapping_keys(st.mapping, lookup);
      for (const std::string& key : keys) {
        auto seen = mapping_users.find(key);
        if (seen == mapping_users.end()) continue;
        const fleet_station& first = out.stations[seen->second];
        refuse("mapping \"" + host::com_mapping_shown(st.mapping) + "\" is already used by \"" + first.name +
               "\" on line " + std::to_string(first.line));
        good = false;
        break;
      }
    }
    if (fields.size() == 3) {
      std::filesystem::path p{std::string(fields[2])};
      st.password_file = p.is_relative() && !folder.empty() ? (std::filesystem::path(folder) / p).string() : p.string();
    }
    if (!good) continue;
    name_lines.emplace(st.name, number);
    for (const std::string& key : keys) mapping_users.emplace(key, out.stations.size());
    out.stations.push_back(std::move(st));
  }
  if (out.stations.empty() && out.refusals.empty()) out.refusals.push_back(file_name + ": no stations");
  return out;
}

fleet_stations fleet_stations_read(const std::string& path) {
  static_assert(stations_size_max == profile_size_max, "read_file reads one byte past profile_size_max");
  fleet_stations out;
  std::string text, error;
  if (!read_file(path, text, error))
    out.refusals.push_back(error);
  else if (text.size() > stations_size_max)
    out.refusals.push_back(path + ": larger than " + std::to_string(stations_size_max / 1024) +
                           " KiB: not a stations file");
  else
    out = fleet_stations_parse(text, path);
  return out;
}

}  // namespace stationctl
