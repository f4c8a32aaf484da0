// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/settling_wire.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "pc/machine.h"

namespace host {

namespace {
// Never destroyed, as the list of host wires: wires owned by the machine go away in static
// destruction.
std::vector<settling_wire*>& settling_wires() {
  static auto* list = new std::vector<settling_wire*>;
  return *list;
}
}  // namespace

settling_wire::settling_wire(std::unique_ptr<pc::wire> inner) : forwarding_wire(std::move(inner)) {
  settling_wires().push_back(this);
}

settling_wire::~settling_wire() {
  auto& list = settling_wires();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void settling_wires_settle_all() {
  std::vector<settling_wire*> list = settling_wires();
  for (settling_wire* w : list) w->settle();
}

// A format is kept back; anything else the line does lets the format kept back go first.
void settling_wire::set(const pc::line_setting& setting) {
  if (const auto* format = std::get_if<pc::line_format>(&setting)) {
    pending_ = *format;
    due_us_ = (pc::powered() ? pc::now_us() : 0) + settle_us;
    return;
  }
  settle();
  inner().set(setting);
}

void settling_wire::settle() {
  if (!pending_) return;
  pc::line_format f = *pending_;
  pending_.reset();
  inner().set(f);
}

void settling_wire::at(int64_t now_us) {
  if (pending_ && now_us >= due_us_) settle();
}

void settling_wire::transmit(uint8_t ch, int64_t now_us) {
  settle();
  inner().transmit(ch, now_us);
}

bool settling_wire::receive(pc::rx_char& out, int64_t now_us) {
  at(now_us);
  return inner().receive(out, now_us);
}

void settling_wire::readable(int64_t now_us) {
  at(now_us);
  inner().readable(now_us);
}

// A format kept back goes at its step, once it has settled.
pc::wire_outlook settling_wire::outlook() const {
  pc::wire_outlook o = inner().outlook();
  if (pending_) o.step_us = std::min(o.step_us, due_us_);
  return o;
}

void settling_wire::step(int64_t now_us) {
  at(now_us);
  inner().step(now_us);
}

}  // namespace host
