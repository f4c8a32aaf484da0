// SPDX-License-Identifier: GPL-2.0-or-later
// The serial device list from a fake machine: a /dev and a /sys laid out as Linux lays them out
// for a USB serial adapter (ttyUSB, its USB device two levels up), a CDC ACM modem (ttyACM, its
// USB device one level up), a by-id link to a pty, and ttyS ports with and without a UART.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/com_mapping.h"
#include "host/ports_file.h"
#include "host/serial_list.h"
#include "tests/support/process_helpers.h"

namespace {

namespace fs = std::filesystem;

class fake_machine {
 public:
  const std::string& root() const { return dir_.path(); }
  void file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root() + "/" + path).parent_path());
    std::ofstream(root() + "/" + path) << text << "\n";
  }
  void link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(root() + "/" + path).parent_path());
    fs::create_symlink(target, root() + "/" + path);
  }
  // A USB device directory with its descriptor strings.
  void usb(const std::string& dir, const char* vendor, const char* product_id, const char* maker, const char* product,
           const char* serial) {
    file(dir + "/idVendor", vendor);
    file(dir + "/idProduct", product_id);
    file(dir + "/manufacturer", maker);
    file(dir + "/product", product);
    if (serial) file(dir + "/serial", serial);
  }
  void uart(int n, const char* type, const char* port, const char* irq) {
    std::string dir = "sys/class/tty/ttyS" + std::to_string(n);
    file(dir + "/type", type);
    file(dir + "/port", port);
    file(dir + "/irq", irq);
  }

 private:
  test::scratch_dir dir_{"serial_list"};
};

constexpr const char* ftdi_link = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
constexpr const char* acm_link = "usb-Arduino__www.arduino.cc__0043_7543931363235-if00";

// Everything a real machine with both adapters shows.
void populate(fake_machine& m) {
  const std::string usb2 = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  const std::string usb3 = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
  m.usb(usb2, "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
  m.usb(usb3, "2341", "0043", "Arduino (www.arduino.cc)", "Uno", nullptr);
  // ttyUSB: the class entry is a link into the device tree, whose device link leads up.
  m.file(usb2 + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/dev", "188:0");
  m.link(usb2 + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/device", "../../../ttyUSB0");
  m.link("sys/class/tty/ttyUSB0", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0");
  // ttyACM: the device link leads to the interface, one below the USB device.
  m.file(usb3 + "/1-3:1.0/tty/ttyACM0/dev", "166:0");
  m.link(usb3 + "/1-3:1.0/tty/ttyACM0/device", "../../../1-3:1.0");
  m.link("sys/class/tty/ttyACM0", "../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/tty/ttyACM0");
  m.file("dev/ttyUSB0", "");
  m.file("dev/ttyACM0", "");
  m.link(std::string("dev/serial/by-id/") + ftdi_link, "../../ttyUSB0");
  m.link(std::string("dev/serial/by-id/") + acm_link, "/dev/ttyACM0");  // an absolute target
  m.link("dev/serial/by-id/pty-made-by-someone", "../../pts/3");
  // ttyS0 and ttyS2 are UARTs, ttyS1 and ttyS3 are only the kernel's places for them.
  m.uart(0, "4", "0x3F8", "4");
  m.uart(1, "0", "0x2F8", "3");
  m.uart(2, "4", "0x3E8", "4");
  m.uart(3, "0", "0x2E8", "3");
  m.file("sys/class/tty/console/active", "tty0 ttyS0");
}

TEST(serial_list, by_id_links_with_their_usb_device_then_the_real_uarts) {
  fake_machine m;
  populate(m);
  auto list = host::serial_list(m.root());
  ASSERT_EQ(list.size(), 4u) << host::serial_list_text(list);

  // Sorted by name.
  EXPECT_EQ(list[0].path, std::string("/dev/serial/by-id/") + acm_link);
  EXPECT_EQ(list[0].target, "/dev/ttyACM0");
  EXPECT_EQ(list[0].vendor_id, "2341");
  EXPECT_EQ(list[0].product, "Uno");
  EXPECT_EQ(list[0].serial, "") << "a device without a serial number";

  EXPECT_EQ(list[1].path, std::string("/dev/serial/by-id/") + ftdi_link);
  EXPECT_EQ(list[1].target, "/dev/ttyUSB0");
  EXPECT_EQ(list[1].vendor_id, "0403");
  EXPECT_EQ(list[1].product_id, "6001");
  EXPECT_EQ(list[1].manufacturer, "FTDI");
  EXPECT_EQ(list[1].product, "FT232R USB UART");
  EXPECT_EQ(list[1].serial, "A50285BI");
  EXPECT_EQ(list[1].uart, "");

  EXPECT_EQ(list[2].path, "/dev/ttyS0");
  EXPECT_EQ(list[2].target, "");
  EXPECT_EQ(list[2].uart, "16550A");
  EXPECT_EQ(list[2].io_port, "0x3F8");
  EXPECT_EQ(list[2].irq, "4");
  EXPECT_TRUE(list[2].console);
  EXPECT_EQ(list[3].path, "/dev/ttyS2");
  EXPECT_FALSE(list[3].console);

  EXPECT_EQ(host::serial_list_text(list),
            std::string("/dev/serial/by-id/") + acm_link + " -> /dev/ttyACM0\n" +
                "    USB 2341:0043 Arduino (www.arduino.cc) Uno\n" + "/dev/serial/by-id/" + ftdi_link +
                " -> /dev/ttyUSB0\n" + "    USB 0403:6001 FTDI FT232R USB UART, serial A50285BI\n" +
                "/dev/ttyS0\n"
                "    UART 16550A at 0x3F8, IRQ 4 (the system console: COMn unset does not take it)\n"
                "/dev/ttyS2\n"
                "    UART 16550A at 0x3E8, IRQ 4\n");
}

TEST(serial_list, a_link_whose_sysfs_entry_is_missing_is_still_listed) {
  fake_machine m;
  m.file("dev/ttyUSB7", "");
  m.link("dev/serial/by-id/usb-unknown-if00-port0", "../../ttyUSB7");
  auto list = host::serial_list(m.root());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].target, "/dev/ttyUSB7");
  EXPECT_EQ(list[0].vendor_id, "");
  EXPECT_EQ(host::serial_list_text(list), "/dev/serial/by-id/usb-unknown-if00-port0 -> /dev/ttyUSB7\n");
}

TEST(serial_list, ptys_are_left_out_and_nothing_found_says_so) {
  fake_machine m;
  m.link("dev/serial/by-id/a", "../../pts/0");
  m.link("dev/serial/by-id/b", "/dev/ptmx");
  m.link("dev/serial/by-id/c", "../../ttyp0");
  m.uart(0, "0", "0x3F8", "4");
  auto list = host::serial_list(m.root());
  EXPECT_TRUE(list.empty()) << host::serial_list_text(list);
  EXPECT_EQ(host::serial_list_text(list), "No serial devices found (COMn=sim is the simulated station).\n");
}

TEST(serial_list, names_and_usb_strings_that_would_steer_the_terminal_are_shown_escaped) {
  fake_machine m;
  const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
  // A window-title change, a screen clear, a colour change and a carriage return.
  m.usb(usb, "1a86", "7523", "\x1b]0;owned\x07Maker", "Adapter\x1b[2J", "\x1b[31mS1\rS2");
  m.file(usb + "/1-4:1.0/ttyUSB3/tty/ttyUSB3/dev", "188:3");
  m.link(usb + "/1-4:1.0/ttyUSB3/tty/ttyUSB3/device", "../../../ttyUSB3");
  m.link("sys/class/tty/ttyUSB3", "../../devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/ttyUSB3/tty/ttyUSB3");
  m.file("dev/ttyUSB3", "");
  m.link("dev/serial/by-id/usb-My Adapter\x1b[2J\r-if00", "../../ttyUSB3");
  // A C1 control (CSI, U+009B) and a byte that is not UTF-8; Cyrillic letters print as they are.
  m.link("dev/serial/by-id/usb-\xc2\x9b" "2J\xff-Станция", "../../ttyUSB3");
  auto list = host::serial_list(m.root());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(host::serial_list_text(list),
            "'/dev/serial/by-id/usb-My Adapter\\x1B[2J\\x0D-if00' -> /dev/ttyUSB3\n"
            "    USB 1a86:7523 \\x1B]0;owned\\x07Maker Adapter\\x1B[2J, serial \\x1B[31mS1\\x0DS2\n"
            "/dev/serial/by-id/usb-\\xC2\\x9B2J\\xFF-Станция -> /dev/ttyUSB3\n"
            "    USB 1a86:7523 \\x1B]0;owned\\x07Maker Adapter\\x1B[2J, serial \\x1B[31mS1\\x0DS2\n");
}

// An unset port is said in one line as what it does here: the console's UART is no port, a
// spare UART is taken, a place with no UART is no port.
TEST(serial_list, an_unset_port_says_what_it_does_on_this_machine) {
  fake_machine m;
  populate(m);
  host::com_choices choices{};
  for (int n = 1; n <= host::com_ports; ++n) choices[size_t(n - 1)] = {host::com_parse(n, nullptr), {}};
  choices[3] = {host::com_parse(4, "sim"), {host::com_source::from::environment, "", 0}};
  EXPECT_EQ(host::com_list_text(choices, host::serial_list(m.root())),
            "COM1 unset: no port (/dev/ttyS0 is the system console)\n"
            "COM2 unset: no port (/dev/ttyS1 is not a UART here)\n"
            "COM3 unset: /dev/ttyS2, the UART 16550A at 0x3E8\n"
            "COM4=sim (environment)\n");
}

}  // namespace
