// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/serial/driver_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pc/power.h"
#include "pc/trace.h"

namespace test {

std::ostream& operator<<(std::ostream& os, const port_access& a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %x %x", a.in ? "in" : "out", unsigned(a.port), unsigned(a.value));
  return os << buf;
}

std::ostream& operator<<(std::ostream& os, const bus_access& a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s +%u %x", a.in ? "in" : "out", unsigned(a.offset), unsigned(a.value));
  return os << buf;
}

void driver_test::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  trace_path_ = ::testing::TempDir() + "serial_" + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()) + ".trace";
  fresh_machine();
}

void driver_test::TearDown() {
  reset_driver_state();
  machine_test::TearDown();
  std::remove(trace_path_.c_str());
}

void driver_test::fresh_machine() {
  reset_driver_state();
  pc::machine_config config = virtual_machine();
  config.trace_path = trace_path_;
  pc::power_on(config);
  pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
  list_ports({0x3F8, 0x2F8, 0, 0});
}

void driver_test::list_ports(const std::array<uint16_t, 4>& words) {
  for (int i = 0; i < 4; ++i) pc::set_bda_word(uint16_t(pc::bda_com_base + 2 * i), words[size_t(i)]);
}

recording_bus& driver_test::attach_bus(uint16_t base, int irq, bool fifo_uart) {
  auto& bus = pc::attach_device(std::make_unique<recording_bus>(base, irq));
  // The FIFO test reads interrupt identification right after enabling the FIFOs.
  if (fifo_uart) bus.script(2, {0xC1});
  return bus;
}

recording_bus& driver_test::open_com1(char handshake, char parity, int16_t stops, char xon_xoff) {
  auto& bus = attach_bus(0x3F8, 4);
  select_port(1);
  EXPECT_EQ(install_com(), 1);
  open_com(4800, handshake, parity, stops, xon_xoff);
  return bus;
}

std::vector<std::string> driver_test::trace_lines() {
  pc::trace_close();
  std::vector<std::string> lines;
  std::ifstream f(trace_path_);
  std::string line;
  while (std::getline(f, line)) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

std::vector<port_access> driver_test::port_trace() {
  std::vector<port_access> out;
  for (const auto& line : trace_lines()) {
    std::istringstream is(line);
    std::string what;
    unsigned port, value;
    is >> what;
    if (what != "in" && what != "out") continue;
    is >> std::hex >> port >> value;
    out.push_back({what == "in", uint16_t(port), uint8_t(value)});
  }
  return out;
}

}  // namespace test
