// SPDX-License-Identifier: GPL-2.0-or-later
// The site's COM mapping in files, for every COMn the environment leaves unset.
//
// A ports file holds "COMn=MAPPING" lines (n 1 to 4, MAPPING as the variable takes it), blank
// lines and "#" comment lines. The user's file ($XDG_CONFIG_HOME/kirsa/ports, or
// ~/.config/kirsa/ports) comes before the system's (/etc/kirsa/ports): the first that sets a
// port wins, and the environment wins over both. A missing file is no error; one that cannot
// be read, is not a regular file or has a malformed line stops the program before it starts,
// with the file, the line and the reason.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com_mapping.h"

namespace host {

// Where a port's mapping came from.
struct com_source {
  enum class from { environment, file, unset };
  from kind = from::unset;
  std::string file;  // from::file: the file's path
  int line = 0;      // from::file: its line
};

struct com_choice {
  com_setting setting;
  com_source source;
};

using com_choices = std::array<com_choice, com_ports>;

// What one ports file sets: each port's value and its line (0: not set).
struct ports_file_values {
  std::array<std::optional<std::string>, com_ports> value;
  std::array<int, com_ports> line{};
};

// The text of the ports file at path; false with "PATH:LINE: reason" (or "PATH: reason") when
// a line is malformed.
bool ports_file_parse(std::string_view text, const std::string& path, ports_file_values& out,
                      std::string& error);

// Reads and parses the ports file at path: true and nothing set when there is no such file.
bool ports_file_read(const std::string& path, ports_file_values& out, std::string& error);

// The ports files in the order they are read: the user's (when there is a home to find it in),
// then the system's.
std::vector<std::string> ports_files();

// Each port's mapping: the environment's COMn when set, otherwise the first of files that sets
// it, otherwise unset. false with the reason when a file cannot be read or is malformed.
bool com_choose(const std::vector<std::string>& files, com_choices& out, std::string& error);

// "environment", "/etc/kirsa/ports, line 3" or "unset".
std::string com_source_text(const com_source& source);

// The effective mapping, one port a line: "COM1=sim (environment)"; com_choice_text is one
// port's, without its line end.
std::string com_choices_text(const com_choices& choices);
std::string com_choice_text(int n, const com_choice& choice);

}  // namespace host
