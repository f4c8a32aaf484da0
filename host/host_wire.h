// SPDX-License-Identifier: GPL-2.0-or-later
// Wires on host resources (serial devices, sockets) and the list the clean-up walks.
//
// Every host_wire is on one list from construction to destruction, so that the clean-up can put
// every device back without powering the machine off (which it cannot do from inside a device).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "pc/wire.h"

namespace host {

class host_wire : public pc::peer_wire {
 public:
  host_wire();
  ~host_wire() override;
  host_wire(const host_wire&) = delete;
  host_wire& operator=(const host_wire&) = delete;
  // Put the device back as it was found and let it go for good; the wire stays, silent.
  virtual void shut() = 0;
};

// Shut every host wire that exists (the clean-up on every way out).
void wires_shut_all();

}  // namespace host
