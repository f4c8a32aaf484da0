// SPDX-License-Identifier: GPL-2.0-or-later
// join_text: texts copied one after the other into a destination, ended with NUL.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace linekit {

// Copies the texts into dest (size bytes, NUL included) and returns dest. What does not fit is
// cut off; dest always ends with NUL when size is at least 1.
char* join_text(char* dest, size_t size, std::initializer_list<std::string_view> texts);

// The same for a character array, whose size bounds the copy.
template <size_t N, class... Texts>
char* join_text(char (&dest)[N], const Texts&... texts) {
  return join_text(dest, N, {std::string_view(texts)...});
}

}  // namespace linekit
