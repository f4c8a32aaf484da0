// SPDX-License-Identifier: GPL-2.0-or-later
// A wire that takes its device or connection only when the program first touches its UART.
//
// Principles of operation. Boot puts one of these at every port mapped to a device or a
// server; the UART calls open() at its first register access, and only then is the device
// opened, locked and set up (or the server connected). A port the program never touches is
// never opened, locked or changed. An open that fails makes the port absent and hands its
// reason to the failure callback. Until it is open, the wire is silent and watches nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/wire.h"

namespace host {

class deferred_wire final : public pc::wire {
 public:
  using opener = std::function<std::unique_ptr<pc::wire>(std::string& error)>;
  deferred_wire(std::string name, opener open, std::function<void(const std::string&)> failed);

  bool open(std::string& error) override;
  std::string name() const override { return name_; }
  void set_format(const pc::line_format& format) override;
  void set_control(bool dtr, bool rts) override;
  pc::modem_lines modem() override;
  bool modem_fixed() const override;
  void set_break(bool on) override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  int64_t next_char_us() const override;
  int64_t step_us() const override;
  void step(int64_t now_us) override;
  int poll_fd() const override;
  void readable(int64_t now_us) override;
  size_t buffered() const override;
  bool has_pending_input() const override;
  void wipe_spent() override;

  // The wire it opened, nullptr before (or after a failed open).
  pc::wire* opened() const { return inner_.get(); }

 private:
  std::string name_;
  opener open_;
  std::function<void(const std::string&)> failed_;
  std::unique_ptr<pc::wire> inner_;
};

}  // namespace host
