// SPDX-License-Identifier: GPL-2.0-or-later
// Something the host can wait on for news (a descriptor on POSIX, a handle elsewhere): the
// machine passes it between a wire and the host loop without knowing what it is.
#pragma once

#include <cstdint>

namespace pc {

struct waitable {
  intptr_t id = -1;  // the host's own value; -1 is none
  bool none() const { return id == -1; }
  bool operator==(const waitable&) const = default;
};

constexpr waitable no_waitable{};

}  // namespace pc
