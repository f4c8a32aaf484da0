// SPDX-License-Identifier: GPL-2.0-or-later
// printf-style formatting into a string (DOS's printf, the port trace's lines).
#pragma once

#include <cstdarg>
#include <string>

namespace pc::detail {

std::string vformat(const char* format, va_list ap);

}  // namespace pc::detail
