// SPDX-License-Identifier: GPL-2.0-or-later
// A count of everything that happens on the kit (ticks, line interrupts, characters taken),
// so that a poll can tell "nothing new" from "something to do". Shared by the kit's files.
#pragma once

#include <cstdint>

namespace linekit::detail {

extern uint32_t activity;
inline void note_activity() { ++activity; }

}  // namespace linekit::detail
