// SPDX-License-Identifier: GPL-2.0-or-later
// The little JSON the program writes: strings quoted and escaped, code page 866 texts in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stationctl {

// A JSON string of UTF-8 text.
std::string json_string(std::string_view utf8);
// A JSON array of strings.
std::string json_strings(const std::vector<std::string>& items);
// Code page 866 bytes as UTF-8.
std::string utf8_of_cp866(std::string_view bytes);

}  // namespace stationctl
