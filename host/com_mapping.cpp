// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/com_mapping.h"

#include "host/deferred_wire.h"
#include "host/rfc2217_wire.h"
#include "host/settling_wire.h"
#include "host/tcp_wire.h"
#include "host/tty_wire.h"

namespace host {

namespace {
constexpr std::string_view sim_word = "sim";
constexpr std::string_view sim_prefix = "sim:";
constexpr std::string_view tcp_prefix = "tcp:";
constexpr std::string_view none_word = "none";
constexpr std::string_view rfc2217_prefix = "rfc2217:";

// Station options as messages show them: the value of every item whose key starts with "pas"
// (the password, or a misspelling of it) is hidden, so a refused mapping never repeats it.
std::string hide_passwords(std::string_view options) {
  std::string out;
  for (size_t start = 0;;) {
    size_t comma = options.find(',', start);
    std::string_view item = options.substr(start, comma == std::string_view::npos ? comma : comma - start);
    size_t eq = item.find('=');
    std::string key(item.substr(0, eq));
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    out += eq != std::string_view::npos && key.starts_with("pas") ? std::string(item.substr(0, eq)) + "=***"
                                                                   : std::string(item);
    if (comma == std::string_view::npos) return out;
    out += ',';
    start = comma + 1;
  }
}

// "PREFIX:HOST:PORT", for the network serial servers.
com_setting network_setting(std::string_view v, std::string_view prefix, com_kind kind) {
  std::string target(v.substr(prefix.size())), host_name, port;
  if (!tcp_split_target(target, host_name, port))
    return {com_kind::invalid, std::string(v), false,
            "expected " + std::string(prefix) + "HOST:PORT with a port from 1 to 65535"};
  return {kind, target, false, ""};
}

// A port whose wire is a host device or server is opened when the program first touches it;
// an unset COMn is looked at during boot, since only a real UART there makes a port at all.
bool opens_when_used(const com_setting& setting) {
  return (setting.kind == com_kind::device && !setting.by_default) || setting.kind == com_kind::tcp ||
         setting.kind == com_kind::rfc2217;
}

// A device or a server hears of a format only once the program has finished writing it.
std::unique_ptr<pc::wire> settled(std::unique_ptr<pc::wire> wire, const com_setting& setting) {
  bool host_side = setting.kind == com_kind::device || setting.kind == com_kind::tcp || setting.kind == com_kind::rfc2217;
  if (!wire || !host_side) return wire;
  return std::make_unique<settling_wire>(std::move(wire));
}
}  // namespace

com_setting com_parse(int n, const char* value) {
  if (!value) return {com_kind::device, "/dev/ttyS" + std::to_string(n - 1), true, ""};
  std::string_view v(value);
  if (v.empty() || v == none_word) return {com_kind::none, "", false, ""};
  if (v == sim_word) return {com_kind::sim, "", false, ""};
  if (v.starts_with(sim_prefix)) return {com_kind::sim, std::string(v.substr(sim_prefix.size())), false, ""};
  if (v.starts_with(tcp_prefix)) return network_setting(v, tcp_prefix, com_kind::tcp);
  if (v.starts_with(rfc2217_prefix)) return network_setting(v, rfc2217_prefix, com_kind::rfc2217);
  return {com_kind::device, std::string(v), false, ""};
}

std::string com_describe(int n, const com_setting& s) {
  std::string var = "COM" + std::to_string(n);
  if (s.by_default) return var + " (unset: " + s.target + ")";
  switch (s.kind) {
    case com_kind::none: return var + "=none";
    case com_kind::device: return var + "=" + s.target;
    case com_kind::sim: return var + "=sim" + (s.target.empty() ? "" : ":" + hide_passwords(s.target));
    case com_kind::tcp: return var + "=tcp:" + s.target;
    case com_kind::rfc2217: return var + "=rfc2217:" + s.target;
    case com_kind::invalid: return var + "=" + s.target;
  }
  return var;
}

std::string com_mapping_shown(const std::string& value) {
  std::string described = com_describe(1, com_parse(1, value.c_str()));
  return described.substr(described.find('=') + 1);
}

std::string com_unmapped_reason(int n, const com_setting& s) {
  std::string var = "COM" + std::to_string(n);
  std::string why;
  if (s.by_default)
    why = var + " is unset, and " + s.target + " is not a real UART free to take";
  else if (s.kind == com_kind::none)
    why = var + " is set to \"" + std::string(none_word) + "\" (or empty): the port is switched off";
  else
    return "";
  return why + ". Map it to a serial device (" + var + "=/dev/ttyUSB0), to sim (the simulated station) or to " +
         "tcp:HOST:PORT; \"term --list\" shows the serial devices.";
}

std::unique_ptr<pc::wire> com_open(const com_setting& s, const sim_factory& make_sim, std::string& error) {
  error.clear();
  switch (s.kind) {
    case com_kind::none: return nullptr;
    case com_kind::invalid: error = s.problem; return nullptr;
    case com_kind::device: {
      auto which = s.by_default ? tty_wire::accept::real_uart_only : tty_wire::accept::any_tty;
      return tty_wire::open(s.target, error, which);
    }
    case com_kind::tcp: return tcp_wire::open(s.target, error);
    case com_kind::rfc2217: return rfc2217_wire::open(s.target, error);
    case com_kind::sim: {
      if (!make_sim) {
        error = "this program has no simulated station";
        return nullptr;
      }
      auto wire = make_sim(s.target, error);
      if (!wire && error.empty()) error = "the simulated station cannot start";
      return wire;
    }
  }
  return nullptr;
}

std::unique_ptr<pc::wire> com_port_wire(const com_setting& s, const sim_factory& make_sim,
                                        std::function<void(const std::string&)> failed, std::string& error) {
  error.clear();
  if (!opens_when_used(s)) return settled(com_open(s, make_sim, error), s);
  std::string name = s.kind == com_kind::tcp       ? "tcp:" + s.target
                     : s.kind == com_kind::rfc2217 ? "rfc2217:" + s.target
                                                   : s.target;
  auto open = [s, make_sim](std::string& why) { return com_open(s, make_sim, why); };
  return settled(std::make_unique<deferred_wire>(name, open, std::move(failed)), s);
}

}  // namespace host
