// SPDX-License-Identifier: GPL-2.0-or-later
// The little JSON the program writes: strings quoted and escaped, code page 866 texts in UTF-8,
// the objects every command shares, and the check of a line another process wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stationctl {

// A JSON string of UTF-8 text. A byte that is not part of well-formed UTF-8 (a file name can
// hold any) becomes U+FFFD, written \ufffd: the output is always valid UTF-8.
std::string json_string(std::string_view utf8);
// A JSON array of strings.
std::string json_strings(const std::vector<std::string>& items);
// Code page 866 bytes as UTF-8.
std::string utf8_of_cp866(std::string_view bytes);

// The "error" object of a run that failed with status before it had a result:
// {"schema":1,"status":N,"error":"..."} and a line end.
std::string error_json(int status, std::string_view message);
// The "save" object: {"schema":1,"status":0,"file":"..."} and a line end.
std::string saved_json(std::string_view file);

// Whether text is exactly one JSON object (RFC 8259), nothing but white space around it, its
// strings valid UTF-8, nested at most json_depth_max deep.
constexpr int json_depth_max = 32;
bool json_object_well_formed(std::string_view text);

}  // namespace stationctl
