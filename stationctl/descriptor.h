// SPDX-License-Identifier: GPL-2.0-or-later
// Writing to a descriptor: all of a text, through interruptions and short writes.
#pragma once

#include <string_view>

namespace stationctl {

// False when the descriptor would not take it all.
bool write_all(int fd, std::string_view text);

}  // namespace stationctl
