// SPDX-License-Identifier: GPL-2.0-or-later
// Zeroing what a fixed buffer no longer needs, so no copy of what passed through (a password,
// say) stays in memory.
#pragma once

#include <string.h>

#include <cstddef>

namespace host {

// Zeroes all of a buffer of capacity bytes but [pos, len), the bytes that still wait.
inline void wipe_all_but(void* data, size_t capacity, size_t pos, size_t len) {
  auto* bytes = static_cast<unsigned char*>(data);
  explicit_bzero(bytes, pos);
  explicit_bzero(bytes + len, capacity - len);
}

}  // namespace host
