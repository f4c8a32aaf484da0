// SPDX-License-Identifier: GPL-2.0-or-later
// The strict reader of a profile: UTF-8 text, one `key = value` a line, `#` comment lines and
// blank lines. Nothing doubtful is guessed at: an unknown or repeated key, a value the
// console's dialogs would not take, a line that is not `key = value`, or bytes that are not
// text refuse the whole profile with the file name, the line number and the reason, so that
// nothing is sent to a station from a profile that was not meant.
#pragma once

#include <string>
#include <string_view>

#include "stationctl/settings.h"

namespace stationctl {

// Larger than any profile a person writes; a bigger file is refused unread.
constexpr size_t profile_size_max = 64 * 1024;

// Reads text (from the file called name); false with "NAME:LINE: reason" in error.
bool read_profile(std::string_view text, const std::string& name, profile& out, std::string& error);

// One setting, key and value as in a profile line, into out; false with the reason when the
// key is unknown, already given, or the value not taken.
bool parse_setting(std::string_view key, std::string_view value, profile& out, std::string& reason);

}  // namespace stationctl
