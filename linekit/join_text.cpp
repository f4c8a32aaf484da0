// SPDX-License-Identifier: GPL-2.0-or-later
#include "linekit/join_text.h"

#include <algorithm>
#include <cstring>

namespace linekit {

char* join_text(char* dest, size_t size, std::initializer_list<std::string_view> texts) {
  if (size == 0) return dest;
  size_t used = 0;
  for (std::string_view t : texts) {
    size_t n = std::min(t.size(), size - 1 - used);
    std::memcpy(dest + used, t.data(), n);
    used += n;
  }
  dest[used] = '\0';
  return dest;
}

}  // namespace linekit
