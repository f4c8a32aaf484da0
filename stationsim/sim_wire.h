// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated station as the wire of an emulated COM port (COMn=sim[:key=value,...]).
//
// The engine runs on the machine's time as the UART gives it: a byte the UART has shifted out
// reaches the station then, and the station's bytes are there for the UART from the moment they
// have left the station. On the virtual clock its timing is therefore exact and repeatable.
// When the UART's programmed format differs from the station's, each character is resampled
// at the other side's speed and format, so both sides see the garbage a real line would give.
// The modem lines read CTS, DSR and DCD on; DTR, RTS and breaks are not looked at.
#pragma once

#include <memory>
#include <string>

#include "pc/wire.h"
#include "stationsim/config.h"
#include "stationsim/engine.h"

namespace stationsim {

class sim_wire : public pc::peer_wire {
 public:
  explicit sim_wire(const station_config& config);
  std::string name() const override { return "sim"; }
  void set(const pc::line_setting& setting) override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  pc::wire_outlook outlook() const override;

  const engine& station() const { return engine_; }

 private:
  station_config config_;
  engine engine_;
  pc::line_format uart_format_;
};

// The wire for the options after "sim:" (empty for plain "sim"); nullptr with a message in
// error when an option is unknown or its value bad.
std::unique_ptr<pc::wire> make_wire(const std::string& options, std::string& error);

}  // namespace stationsim
