// SPDX-License-Identifier: GPL-2.0-or-later
// Rings of fixed size (the UART's FIFOs, the BIOS keyboard buffer, a device's key queue).
#pragma once

#include <cstddef>

namespace pc {

// Zeroes the slots of a ring that hold nothing waiting, the count from the head being what
// waits: no copy of what was passed on (a password) stays in them.
template <class Ring>
void wipe_ring_spent(Ring& ring, size_t head, size_t count) {
  for (size_t i = count; i < ring.size(); ++i) ring[(head + i) % ring.size()] = {};
}

}  // namespace pc
