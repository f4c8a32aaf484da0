// SPDX-License-Identifier: GPL-2.0-or-later
// Which wire serves each of COM1..COM4, from the environment.
//
// COMn is a device path (/dev/ttyUSB0), "sim" or "sim:OPTIONS" (the program's simulated
// station), "tcp:HOST:PORT" (a raw network serial server), "rfc2217:HOST:PORT" (one with
// Telnet Com Port Control), or "none" (an empty value too). Unset,
// COMn is /dev/ttyS<n-1> when that is a real UART not serving as the system console, and
// otherwise no port. A mapping that cannot be opened leaves its port absent with a reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/wire.h"

namespace host {

// Makes the wire of the program's simulated station for COMn=sim[:options]; error says why not.
using sim_factory = std::function<std::unique_ptr<pc::wire>(const std::string& options, std::string& error)>;

constexpr int com_ports = 4;

struct com_resources {
  uint16_t base;
  int irq;
};
// The standard bases and IRQ lines of COM1..COM4.
constexpr com_resources com_standard[com_ports] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

enum class com_kind { none, device, sim, tcp, rfc2217, invalid };

struct com_setting {
  com_kind kind = com_kind::none;
  std::string target;       // device: the path; sim: the options; tcp, rfc2217: HOST:PORT; invalid: the value
  bool by_default = false;  // COMn unset: the standard device, taken only if it is a spare UART
  std::string problem;      // invalid: what is wrong with the value
  bool operator==(const com_setting&) const = default;
};

// The meaning of COMn's value (nullptr when the variable is unset); n is 1..4.
com_setting com_parse(int n, const char* value);

// How a setting is named in messages: "COM2=/dev/ttyUSB0", "COM1 (unset: /dev/ttyS0)".
std::string com_describe(int n, const com_setting& setting);

// A mapping's value as messages and outputs show it, without the "COMn=": com_describe's,
// so that a simulated station's password is never repeated.
std::string com_mapping_shown(const std::string& value);

// Why a setting gives no port without an error of its own, and how to map the port: COMn
// switched off, or unset without a spare UART at its standard device. "" for any other
// setting (a mapping that fails says why itself).
std::string com_unmapped_reason(int n, const com_setting& setting);

// The wire a setting names; nullptr for no port, with error set when the setting asked for
// one that cannot be had (error is the reason alone: "Connection refused").
std::unique_ptr<pc::wire> com_open(const com_setting& setting, const sim_factory& make_sim,
                                   std::string& error);

// The wire a program's port gets for a setting, as boot attaches it. A device or a server is
// opened only when the program first touches the port's UART (failed, when set, hears why that
// open failed) and hears of a format only once the program has finished writing it; the
// simulated station, and an unset COMn's standard device, are opened now. nullptr for no port,
// with error set as com_open sets it.
std::unique_ptr<pc::wire> com_port_wire(const com_setting& setting, const sim_factory& make_sim,
                                        std::function<void(const std::string&)> failed, std::string& error);

}  // namespace host
