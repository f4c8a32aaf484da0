// SPDX-License-Identifier: GPL-2.0-or-later
// The serial devices of this machine that a COMn mapping can name, for term --list (and any
// other program that helps a user choose a mapping).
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
#include <vector>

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

// The list as term --list prints it: one device a paragraph, or a line saying there is none.
std::string serial_list_text(const std::vector<serial_device>& devices);

}  // namespace host
