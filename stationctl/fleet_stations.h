// SPDX-License-Identifier: GPL-2.0-or-later
// The stations file of a fleet run: one station a line, "NAME MAPPING [PASSWORD-FILE]".
//
// Fields are separated by blanks; "#" at the start of a field begins a comment that runs to
// the end of the line; blank lines are ignored. A name is the file name of the station's
// profile (save DIR writes DIR/NAME.profile), so it keeps to the portable file name
// characters. A mapping is COM1's mapping as the single-station program takes it, of at most
// mapping_size_max bytes; "none" names no station, and a device, TCP server or RFC 2217 server
// can serve one station only (the second would find the line taken): a device is known by its
// device number, a server by the addresses its name resolves to and its port. A relative password file is read from the stations
// file's folder, so the file and its passwords move together. Everything wrong is refused
// with the file name, the line number and the reason, every line at once, before any station
// is touched. The file itself is read as a profile is: a regular file only (never a FIFO or a
// device, which are refused without being waited on), of at most stations_size_max bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stationctl {

constexpr size_t stations_size_max = 64 * 1024;
constexpr size_t mapping_size_max = 4096;

struct fleet_station {
  std::string name;
  std::string mapping;
  std::string password_file;  // empty: none given on its line
  int line = 0;               // where it stands in the file
};

struct fleet_stations {
  std::vector<fleet_station> stations;
  std::vector<std::string> refusals;  // "FILE:LINE: reason", in line order
};

// How the servers of network mappings are told apart: by the addresses their names resolve to
// (the system's resolver, which may ask a name server), or by numeric addresses alone, a name
// then known by its text (for input that must cause no network traffic, such as a fuzzer's).
enum class name_lookup { resolve, numeric_only };

// The stations in text; file_name names the file in refusals and its folder is where relative
// password files are found.
fleet_stations fleet_stations_parse(std::string_view text, const std::string& file_name,
                                    name_lookup lookup = name_lookup::resolve);

// The same for the file at path; a file that cannot be read, is not a regular file or is too
// large is one refusal.
fleet_stations fleet_stations_read(const std::string& path);

}  // namespace stationctl
