// SPDX-License-Identifier: GPL-2.0-or-later
// The serial devices of this machine that a COMn mapping can name, for the --list of every
// program that maps COM ports (term, stationcfg, stationctl).
//
// Principles of operation. Everything is read from the file system under a root directory ("/"
// on a real machine; a fake tree in tests), never by opening a device: the links of
// /dev/serial/by-id, which name a USB adapter the same way whichever ttyUSB or ttyACM number
// it got today, each with the device it leads to and the USB device's vendor and product ids,
// manufacturer, product and serial number found by walking up its sysfs device directory; and
// the ttyS ports whose sysfs "type" names a UART the kernel found (the kernel makes ttyS0 to
// ttyS31 whether or not a UART answers there). Links to ptys are left out: a pty is not a
// device anyone plugs in, and its number goes to the next pty made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/ports_file.h"

namespace host {

struct serial_device {
  std::string path;    // what COMn names: /dev/serial/by-id/usb-..., or /dev/ttyS0
  std::string target;  // the device a by-id link leads to (/dev/ttyUSB0); "" for a ttyS port
  // A USB device (from sysfs; "" when not known).
  std::string vendor_id, product_id, manufacturer, product, serial;
  // A ttyS port: its UART type, I/O port and IRQ line as sysfs has them ("16550A", "0x3F8", "4").
  std::string uart, io_port, irq;
  bool console = false;  // serving as the system console (COMn unset does not take it)
};

// The devices under root, by-id links first (sorted by name), then the ttyS ports in number
// order.
std::vector<serial_device> serial_list(const std::string& root = "/");

// The list as --list prints it: one device a paragraph, or a line saying there is none.
std::string serial_list_text(const std::vector<serial_device>& devices);

// Each port's mapping, one a line, as --list prints it after the devices: where a set one comes
// from ("COM2=sim (environment)"), and for an unset one what it does here, in the devices'
// words: "COM1 unset: /dev/ttyS0, the UART 16550A at 0x3F8" or "COM1 unset: no port
// (/dev/ttyS0 is the system console)".
std::string com_list_text(const com_choices& choices, const std::vector<serial_device>& devices);

// --list of every program that maps COM ports: the devices under root, then each port's
// mapping; a ports file that cannot be read is said on standard error as "PROGRAM: ...".
// Returns the exit status (usage_status when a ports file is refused).
int list_devices(std::string_view program, int usage_status, const std::string& root = "/");

}  // namespace host
