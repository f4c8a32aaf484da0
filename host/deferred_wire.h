// SPDX-License-Identifier: GPL-2.0-or-later
// A wire that takes its device or connection only when the program first touches its UART.
//
// Principles of operation. Boot puts one of these at every port mapped to a device or a
// server; the UART calls open() at its first register access, and only then is the device
// opened, locked and set up (or the server connected). A port the program never touches is
// never opened, locked or changed. An open that fails makes the port absent and hands its
// reason to the failure callback. Until it is open, the wire is silent and watches nothing;
// once it is, everything but its name is the opened wire's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/wire.h"

namespace host {

class deferred_wire final : public pc::forwarding_wire {
 public:
  using opener = std::function<std::unique_ptr<pc::wire>(std::string& error)>;
  deferred_wire(std::string name, opener open, std::function<void(const std::string&)> failed);

  bool open(std::string& error) override;
  std::string name() const override { return name_; }

  // The wire it opened, nullptr before (or after a failed open).
  pc::wire* opened() const { return opened_ ? &inner() : nullptr; }

 private:
  std::string name_;
  opener open_;
  std::function<void(const std::string&)> failed_;
  bool opened_ = false;
};

}  // namespace host
