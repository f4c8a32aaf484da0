// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/command_line.h"

#include <getopt.h>

#include <string>
#include <vector>

#include "stationsim/options.h"

namespace stationsim {

namespace {

command_line misuse(command_line& result, const std::string& message) {
  result.what = command_line::action::misuse;
  result.error = message;
  return result;
}

// The program's own options; a station option i has the code station_code + i.
enum : int { pty_code = 256, log_code, version_code, station_code };

// The options as getopt_long takes them, and each code's name for messages.
class option_table {
 public:
  option_table() {
    add("pty", false, "", pty_code);
    add("log", true, "FILE", log_code);
    add("help", false, "", 'h');
    add("version", false, "", version_code);
    const auto station = option_names();
    for (size_t i = 0; i < station.size(); ++i)
      add(std::string(station[i].key), !station[i].flag, std::string(station[i].value_name), station_code + int(i));
    for (size_t i = 0; i < entries_.size(); ++i)
      table_.push_back({entries_[i].name.c_str(), entries_[i].takes_value ? required_argument : no_argument, nullptr,
                        entries_[i].code});
    table_.push_back({nullptr, 0, nullptr, 0});
  }
  const option* table() const { return table_.data(); }
  // "--echo-delay needs a value (MS)" or "--pty takes no value", for the option with this code.
  std::string misuse(int code) const {
    const entry& e = find(code);
    return "--" + e.name + (e.takes_value ? " needs a value (" + e.value_name + ")" : " takes no value");
  }
  const std::string& name(int code) const { return find(code).name; }
  // Why getopt_long took given ("--burst") for no option: not known, or the start of several.
  std::string unknown(const std::string& given) const {
    std::string matches;
    int count = 0;
    for (const auto& e : entries_)
      if (given.size() > 2 && e.name.starts_with(given.substr(2))) {
        matches += (count++ ? ", --" : "--") + e.name;
      }
    if (count > 1) return "ambiguous option '" + given + "' (" + matches + ")";
    return "unknown option '" + given + "'";
  }

 private:
  struct entry {
    std::string name;
    bool takes_value;
    std::string value_name;
    int code;
  };
  // Only codes of the table come back from getopt_long.
  const entry& find(int code) const {
    for (const auto& e : entries_)
      if (e.code == code) return e;
    return entries_.front();
  }
  void add(std::string name, bool takes_value, std::string value_name, int code) {
    entries_.push_back({std::move(name), takes_value, std::move(value_name), code});
  }
  std::vector<entry> entries_;
  std::vector<option> table_;
};

// The option as given, without any "=value": what a message names when it is not known.
std::string as_given(const char* arg) {
  std::string text(arg);
  return text.substr(0, text.find('='));
}

}  // namespace

command_line parse_command_line(int argc, char** argv) {
  command_line result;
  serve_options& opts = result.options;
  const option_table options;
  opterr = 0;  // the messages are the program's own
  optind = 0;  // afresh, whatever an earlier call left
  for (;;) {
    int code = getopt_long(argc, argv, ":h", options.table(), nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
        result.what = command_line::action::help;
        return result;
      case version_code:
        result.what = command_line::action::version;
        return result;
      case pty_code:
        opts.pty = true;
        break;
      case log_code:
        if (*optarg == '\0') return misuse(result, "--log needs a file name");
        opts.log_path = optarg;
        break;
      case ':':
        return misuse(result, options.misuse(optopt));
      case '?':
        if (optopt >= pty_code) return misuse(result, options.misuse(optopt));
        if (optopt != 0) return misuse(result, std::string("unknown option '-") + char(optopt) + "'");
        return misuse(result, options.unknown(as_given(argv[optind - 1])));
      default: {
        std::string value = optarg ? optarg : "";
        std::string error;
        if (!apply_option(opts.station, options.name(code), optarg ? &value : nullptr, error))
          return misuse(result, error);
      }
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!opts.device.empty()) return misuse(result, "more than one device given");
    opts.device = argv[i];
  }
  if (opts.pty && !opts.device.empty()) return misuse(result, "give either --pty or a device, not both");
  if (!opts.pty && opts.device.empty()) return misuse(result, "give --pty or a device");
  return result;
}

}  // namespace stationsim
