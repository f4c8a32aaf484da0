// SPDX-License-Identifier: GPL-2.0-or-later
// A machine for driver tests: a port trace from power-on, the driver as at program start, and
// a BIOS data area that lists COM1 and COM2.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "serial/com_io.h"
#include "serial/port.h"
#include "tests/serial/recording_bus.h"
#include "tests/support/machine_fixture.h"

namespace test {

// One port access of the machine's trace.
struct port_access {
  bool in;
  uint16_t port;
  uint8_t value;
  bool operator==(const port_access&) const = default;
};
inline port_access in(uint16_t port, uint8_t value) { return {true, port, value}; }
inline port_access out(uint16_t port, uint8_t value) { return {false, port, value}; }
std::ostream& operator<<(std::ostream& os, const port_access& a);
std::ostream& operator<<(std::ostream& os, const bus_access& a);

class driver_test : public machine_test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Power the machine on afresh (trace included) with the driver back at program start.
  void fresh_machine();
  // The four COM base words of the BIOS data area.
  static void list_ports(const std::array<uint16_t, 4>& words);
  // A recording bus at base on the IRQ line, answering the FIFO test as fifo_uart says.
  static recording_bus& attach_bus(uint16_t base, int irq, bool fifo_uart = true);
  // select_port(1), install_com() and open_com(4800, ...) on a recording bus at 0x3F8.
  recording_bus& open_com1(char handshake = 'D', char parity = 'N', int16_t stops = 1, char xon_xoff = 'D');
  // Ends the trace and returns its port accesses (interrupt and vector lines left out).
  std::vector<port_access> port_trace();
  // Ends the trace and returns its lines without their time stamps ("out 3f8 41", "irq c").
  std::vector<std::string> trace_lines();

  std::string trace_path_;
};

}  // namespace test
