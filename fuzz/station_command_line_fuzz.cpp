// SPDX-License-Identifier: GPL-2.0-or-later
// stationsim's command line against any arguments (the input split at NUL bytes). A line to
// serve names exactly one of a pty and a device and a station within its options' ranges;
// misuse always says why, and never by quoting a password it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stationsim/command_line.h"
#include "stationsim/commands.h"

namespace {

// Whether the message quotes a value given after --password (alone or as --password=...)
// that it cannot have taken from another argument (an unknown option named the same).
bool quotes_a_password(const std::vector<std::string>& args, const std::string& message) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    std::string value;
    size_t at = i;
    if (a.starts_with("--password=")) {
      value = a.substr(11);
    } else if (a == "--password" && i + 1 < args.size()) {
      value = args[++at];
    }
    if (value.size() < 2 || message.find("'" + value + "'") == std::string::npos) continue;
    // A "--password" taken as the value of the option before it leaves the next argument an
    // option of its own, which the message may name as unknown.
    if (at != i && value.starts_with('-') &&
        (message.starts_with("unknown option '" + value + "'") || message.starts_with("ambiguous option '" + value + "'")))
      continue;
    bool elsewhere = false;
    for (size_t j = 0; j < args.size(); ++j)
      elsewhere = elsewhere || (j != at && args[j].find(value) != std::string::npos);
    if (!elsewhere) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"stationsim"};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size() && args.size() < 64;) {
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> kept = args;  // getopt_long may reorder argv
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const stationsim::command_line got = stationsim::parse_command_line(int(argv.size() - 1), argv.data());
  using action = stationsim::command_line::action;
  if (got.what == action::misuse) {
    if (got.error.empty() || quotes_a_password(kept, got.error)) __builtin_trap();
    return 0;
  }
  if (got.what != action::serve) return 0;
  const stationsim::serve_options& o = got.options;
  if (o.pty == !o.device.empty()) __builtin_trap();  // exactly one line to serve
  if (!o.log_path.empty() && o.log_path.find('\0') != std::string::npos) __builtin_trap();
  const pc::line_format& f = o.station.format;
  if (f.baud < 50 || f.baud > 921600 || f.data_bits < 5 || f.data_bits > 8 || f.stop_bits < 1 || f.stop_bits > 2)
    __builtin_trap();
  if (!stationsim::valid_password(o.station.password)) __builtin_trap();
  return 0;
}
