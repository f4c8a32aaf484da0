// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/host_wire.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/settling_wire.h"

namespace host {

namespace {
// Never destroyed: wires owned by the machine go away in static destruction, after a
// function-local list would already be gone.
std::vector<host_wire*>& wires() {
  static auto* list = new std::vector<host_wire*>;
  return *list;
}
}  // namespace

host_wire::host_wire() { wires().push_back(this); }

host_wire::~host_wire() {
  auto& list = wires();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void wires_shut_all() {
  // A format a program set just before it ended reaches the far end before the line closes.
  settling_wires_settle_all();
  // A copy: shutting a wire must not disturb the walk.
  std::vector<host_wire*> list = wires();
  for (host_wire* w : list) w->shut();
}

}  // namespace host
