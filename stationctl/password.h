// SPDX-License-Identifier: GPL-2.0-or-later
// The station password: from --password-file FILE (its first line), from STATION_PASSWORD, or
// asked on the terminal without echo; never from the command line, where every user of the
// machine could read it. It becomes the six-character field the console's password dialog
// gives (code page 866, blank-padded), and every copy of it is wiped once the field is made;
// the field itself is wiped by its owner after use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stationctl {

constexpr size_t password_chars = 6;
using password_buffer = char[password_chars + 1];

// The field from UTF-8 text: 1 to 6 characters the console's field takes (printable ASCII and
// the Cyrillic letters), the first not a blank; false with the reason otherwise.
bool password_field_of(std::string_view utf8, password_buffer& field, std::string& error);

// The field from the first source that is there; false with a message when none is or the
// password is not one the console could send. The file must be a regular file (a link to one
// is followed); one that others can read is used with a line in warnings.
bool obtain_password(const std::string& file, password_buffer& field, std::string& error,
                     std::vector<std::string>& warnings);

}  // namespace stationctl
