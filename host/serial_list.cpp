// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/serial_list.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "host/printable.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* by_id_dir = "dev/serial/by-id";
constexpr const char* tty_class_dir = "sys/class/tty";
constexpr const char* console_file = "sys/class/tty/console/active";
constexpr int tty_s_ports = 32;
constexpr int usb_levels = 6;  // from a tty's device directory up to its USB device

// The first line of a sysfs file, without its line end; "" when there is none.
std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// path as this machine names it, from where it lies under root.
std::string machine_path(const fs::path& root, const fs::path& under_root) {
  return "/" + under_root.lexically_relative(root).generic_string();
}

// Where a link under root leads, staying under root: an absolute target is taken from root.
fs::path link_target(const fs::path& root, const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  fs::path full = target.is_absolute() ? root / target.relative_path() : link.parent_path() / target;
  return full.lexically_normal();
}

// A pty: Unix 98 (/dev/pts/N, /dev/ptmx) or the old BSD pairs (/dev/ptyp0, /dev/ttyp0).
bool is_pty(std::string_view device) {
  if (device.starts_with("/dev/pts/") || device == "/dev/ptmx") return true;
  if (!device.starts_with("/dev/") || device.size() != 10) return false;
  std::string_view name = device.substr(5);
  bool bsd_letter = (name[3] >= 'p' && name[3] <= 'z') || (name[3] >= 'a' && name[3] <= 'e');
  return (name.starts_with("pty") || name.starts_with("tty")) && bsd_letter && std::isxdigit(uint8_t(name[4]));
}

// The USB device above a tty's sysfs device directory: the first directory with an idVendor.
void add_usb_details(const fs::path& root, const std::string& tty_name, serial_device& d) {
  std::error_code ec;
  fs::path dir = fs::canonical(root / tty_class_dir / tty_name / "device", ec);
  if (ec) return;
  for (int level = 0; level < usb_levels && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", ec)) continue;
    d.vendor_id = first_line(dir / "idVendor");
    d.product_id = first_line(dir / "idProduct");
    d.manufacturer = first_line(dir / "manufacturer");
    d.product = first_line(dir / "product");
    d.serial = first_line(dir / "serial");
    return;
  }
}

// The kernel's names of the UART types in sysfs "type" (include/uapi/linux/serial_core.h).
std::string uart_name(const std::string& type) {
  static const char* const names[] = {"", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2",
                                      "16750", "Startech", "16C950", "16654", "16850", "RSA"};
  if (type.empty() || type.find_first_not_of("0123456789") != std::string::npos) return "";
  size_t n = std::stoul(type);
  if (n == 0) return "";
  return n < std::size(names) ? names[n] : "type " + type;
}

bool is_console(const fs::path& root, const std::string& tty_name) {
  std::istringstream active(first_line(root / console_file));
  for (std::string name; active >> name;)
    if (name == tty_name) return true;
  return false;
}

void add_by_id(const fs::path& root, std::vector<serial_device>& out) {
  std::error_code ec;
  std::vector<fs::path> links;
  for (const auto& entry : fs::directory_iterator(root / by_id_dir, ec))
    if (entry.is_symlink(ec)) links.push_back(entry.path());
  std::sort(links.begin(), links.end());
  for (const auto& link : links) {
    fs::path target = link_target(root, link);
    if (target.empty()) continue;
    serial_device d;
    d.path = machine_path(root, link);
    d.target = machine_path(root, target);
    if (is_pty(d.target)) continue;
    add_usb_details(root, target.filename().string(), d);
    out.push_back(d);
  }
}

void add_uarts(const fs::path& root, std::vector<serial_device>& out) {
  for (int n = 0; n < tty_s_ports; ++n) {
    std::string name = "ttyS" + std::to_string(n);
    fs::path dir = root / tty_class_dir / name;
    std::string uart = uart_name(first_line(dir / "type"));
    if (uart.empty()) continue;
    serial_device d;
    d.path = "/dev/" + name;
    d.uart = uart;
    d.io_port = first_line(dir / "port");
    d.irq = first_line(dir / "irq");
    d.console = is_console(root, name);
    out.push_back(d);
  }
}

}  // namespace

std::vector<serial_device> serial_list(const std::string& root) {
  std::vector<serial_device> out;
  add_by_id(root, out);
  add_uarts(root, out);
  return out;
}

std::string serial_list_text(const std::vector<serial_device>& devices) {
  if (devices.empty()) return "No serial devices found (COMn=sim is the simulated station).\n";
  std::string out;
  for (const auto& d : devices) {
    // Names and strings come from links and USB devices anyone may name: shown, never obeyed.
    out += printable_name(d.path);
    if (!d.target.empty()) out += " -> " + printable_name(d.target);
    out += "\n";
    if (!d.vendor_id.empty()) {
      out += "    USB " + printable(d.vendor_id) + ":" + printable(d.product_id);
      for (const std::string* text : {&d.manufacturer, &d.product})
        if (!text->empty()) out += " " + printable(*text);
      if (!d.serial.empty()) out += ", serial " + printable(d.serial);
      out += "\n";
    }
    if (!d.uart.empty()) {
      out += "    UART " + printable(d.uart);
      if (!d.io_port.empty()) out += " at " + printable(d.io_port);
      if (!d.irq.empty()) out += ", IRQ " + printable(d.irq);
      if (d.console) out += " (the system console: COMn unset does not take it)";
      out += "\n";
    }
  }
  return out;
}

namespace {

// What an unset COMn does on this machine: it takes its ttyS port when that is a UART the
// kernel found and not the system console, and is no port otherwise.
std::string unset_port_text(int n, const com_setting& s, const std::vector<serial_device>& devices) {
  std::string head = "COM" + std::to_string(n) + " unset: ";
  std::string device = printable_name(s.target);
  for (const serial_device& d : devices) {
    if (d.path != s.target || d.uart.empty()) continue;
    if (d.console) return head + "no port (" + device + " is the system console)";
    return head + device + ", the UART " + printable(d.uart) + (d.io_port.empty() ? "" : " at " + printable(d.io_port));
  }
  return head + "no port (" + device + " is not a UART here)";
}

}  // namespace

std::string com_list_text(const com_choices& choices, const std::vector<serial_device>& devices) {
  std::string out;
  for (int n = 1; n <= com_ports; ++n) {
    const com_choice& c = choices[size_t(n - 1)];
    bool unset = c.source.kind == com_source::from::unset && c.setting.by_default;
    out += (unset ? unset_port_text(n, c.setting, devices) : com_choice_text(n, c)) + "\n";
  }
  return out;
}

int list_devices(std::string_view program, int usage_status, const std::string& root) {
  std::vector<serial_device> devices = serial_list(root);
  std::fputs(serial_list_text(devices).c_str(), stdout);
  com_choices ports;
  std::string error;
  if (!com_choose(ports_files(), ports, error)) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: %s\n", int(program.size()), program.data(), error.c_str());
    return usage_status;
  }
  std::fputs(("\n" + com_list_text(ports, devices)).c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace host
