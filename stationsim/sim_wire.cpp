// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/sim_wire.h"

#include <variant>

#include "stationsim/line_model.h"
#include "stationsim/options.h"

namespace stationsim {

sim_wire::sim_wire(const station_config& config) : config_(config), engine_(config) {}

// Only the format matters: the station does not look at DTR, RTS or breaks.
void sim_wire::set(const pc::line_setting& setting) {
  if (const auto* format = std::get_if<pc::line_format>(&setting)) uart_format_ = *format;
}

void sim_wire::transmit(uint8_t ch, int64_t now_us) {
  if (auto seen = resample(ch, uart_format_, config_.format)) engine_.receive(seen->value, now_us);
}

bool sim_wire::receive(pc::rx_char& out, int64_t now_us) {
  uint8_t ch;
  while (engine_.take_output(ch, now_us)) {
    if (auto seen = resample(ch, config_.format, uart_format_)) {
      out = *seen;
      return true;
    }
  }
  return false;
}

// The engine's no_event is INT64_MAX, as the wire's is.
pc::wire_outlook sim_wire::outlook() const {
  return {.next_char_us = engine_.next_event_us(), .input_to_come = engine_.busy()};
}

std::unique_ptr<pc::wire> make_wire(const std::string& options, std::string& error) {
  station_config config;
  if (!apply_option_list(config, options, error)) {
    error = "COM sim: " + error;
    return nullptr;
  }
  return std::make_unique<sim_wire>(config);
}

}  // namespace stationsim
