// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/text_format.h"

#include <cstdio>

namespace pc::detail {

std::string vformat(const char* format, va_list ap) {
  va_list again;
  va_copy(again, ap);
  std::string text;
  int n = std::vsnprintf(nullptr, 0, format, ap);
  if (n > 0) {
    text.assign(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(size_t(n));
  }
  va_end(again);
  return text;
}

}  // namespace pc::detail
