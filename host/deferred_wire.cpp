// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/deferred_wire.h"

namespace host {

namespace {
// What the port is until its wire is opened: a line with nothing on it, its lines down.
class unopened final : public pc::peer_wire {
 public:
  std::string name() const override { return {}; }
  pc::modem_lines modem() override { return {}; }
  void transmit(uint8_t ch, int64_t now_us) override {
    (void)ch;
    (void)now_us;
  }
  bool receive(pc::rx_char& out, int64_t now_us) override {
    (void)out;
    (void)now_us;
    return false;
  }
};
}  // namespace

deferred_wire::deferred_wire(std::string name, opener open, std::function<void(const std::string&)> failed)
    : forwarding_wire(std::make_unique<unopened>()),
      name_(std::move(name)),
      open_(std::move(open)),
      failed_(std::move(failed)) {}

bool deferred_wire::open(std::string& error) {
  if (opened_) return true;
  error.clear();
  if (std::unique_ptr<pc::wire> wire = open_(error)) {
    rewrap(std::move(wire));
    opened_ = true;
    return true;
  }
  if (failed_) failed_(error);
  return false;
}

}  // namespace host
