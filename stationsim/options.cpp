// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationsim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "pc/cp866.h"
#include "stationsim/commands.h"

namespace stationsim {

namespace {

bool parse_count(const std::string& text, uint64_t min, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && out >= min && out <= max;
}

// A fraction from 0 to 1 with up to six decimals, in parts per million.
bool parse_rate(const std::string& text, uint32_t& ppm) {
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() || frac.size() > 6 || (dot != std::string::npos && frac.empty())) return false;
  uint64_t w, f = 0;
  if (!parse_count(whole, 0, 1, w)) return false;
  if (!frac.empty() && !parse_count(frac, 0, 999999, f)) return false;
  for (size_t i = frac.size(); i < 6; ++i) f *= 10;
  uint64_t v = w * 1000000 + f;
  if (v > 1000000) return false;
  ppm = uint32_t(v);
  return true;
}

bool parse_format(const std::string& text, pc::line_format& f) {
  if (text.size() != 3) return false;
  char bits = text[0], parity = char(std::toupper(uint8_t(text[1]))), stop = text[2];
  if (bits < '5' || bits > '8' || std::string_view("NOEMS").find(parity) == std::string_view::npos ||
      (stop != '1' && stop != '2'))
    return false;
  f.data_bits = uint8_t(bits - '0');
  f.parity = parity;
  f.stop_bits = uint8_t(stop - '0');
  return true;
}

enum class kind { flag, count, ms, baud, format, rate, password };

struct option_def {
  std::string_view key;
  kind type;
  std::string_view value_name;
  std::string_view help;
};

constexpr option_def option_defs[] = {
    {"password", kind::password, "TEXT", "the station's password, 1 to 6 characters, filled with blanks to 6"},
    {"baud", kind::baud, "N", "the station's speed (default 4800)"},
    {"format", kind::format, "8N1", "data bits 5-8, parity N/O/E/M/S, stop bits 1-2 (default 8N1)"},
    {"echo-delay", kind::ms, "MS", "each byte is echoed this late (default 5)"},
    {"restart-ms", kind::ms, "MS", "ATZ1 takes this long before the report (default 1000)"},
    {"guard-ms", kind::ms, "MS", "silence before and after \"+++\" (default 1000)"},
    {"no-echo", kind::flag, "", "fault: echo nothing"},
    {"wrong-echo", kind::count, "N", "fault: echo every Nth byte wrong"},
    {"silence-after", kind::count, "N", "fault: fall silent after N command lines"},
    {"burst-pause", kind::ms, "MS", "fault: send replies in bursts with pauses of MS"},
    {"burst-size", kind::count, "N", "bytes per burst (default 16)"},
    {"garbage", kind::rate, "RATE", "fault: replace each byte sent by a random one with this chance (0-1)"},
    {"seed", kind::count, "N", "seed of the garbage (default 1)"},
};

constexpr uint64_t ms_max = 600000;  // ten minutes: more is a typing mistake
constexpr uint64_t baud_min = 50, baud_max = 921600;
constexpr uint64_t count_max = 1000000000;

const option_def* find_def(std::string_view key) {
  for (const auto& d : option_defs)
    if (d.key == key) return &d;
  return nullptr;
}

bool set_value(station_config& c, const option_def& d, const std::string& v, std::string& error) {
  uint64_t n = 0;
  auto bad = [&](std::string_view why) {
    error = "bad value '" + v + "' for " + std::string(d.key) + ": " + std::string(why);
    return false;
  };
  switch (d.type) {
    case kind::flag:
      return true;
    case kind::password:
      return password_from_utf8(v, c.password, error);  // the message never repeats the password
    case kind::baud:
      if (!parse_count(v, baud_min, baud_max, n)) return bad("a speed from 50 to 921600");
      c.format.baud = uint32_t(n);
      return true;
    case kind::format:
      return parse_format(v, c.format) || bad("like 8N1");
    case kind::rate:
      if (!parse_rate(v, c.fault.garbage_ppm)) return bad("a fraction from 0 to 1, like 0.01");
      return true;
    case kind::ms:
      if (!parse_count(v, 0, ms_max, n)) return bad("milliseconds from 0 to 600000");
      if (d.key == "echo-delay") c.echo_delay_ms = int64_t(n);
      if (d.key == "restart-ms") c.restart_ms = int64_t(n);
      if (d.key == "guard-ms") c.guard_ms = int64_t(n);
      if (d.key == "burst-pause") c.fault.burst_pause_ms = int64_t(n);
      return true;
    case kind::count:
      if (d.key == "seed") {
        if (!parse_count(v, 0, UINT64_MAX, n)) return bad("a whole number");
        c.fault.seed = n;
        return true;
      }
      if (!parse_count(v, 1, count_max, n)) return bad("a whole number from 1");
      if (d.key == "wrong-echo") c.fault.wrong_echo_every = int(n);
      if (d.key == "silence-after") c.fault.silence_after = int(n);
      if (d.key == "burst-size") c.fault.burst_size = int(n);
      return true;
  }
  return bad("unexpected");
}

}  // namespace

bool option_is_flag(std::string_view key) {
  const option_def* d = find_def(key);
  return d && d->type == kind::flag;
}

bool apply_option(station_config& config, std::string_view key, const std::string* value, std::string& error) {
  const option_def* d = find_def(key);
  if (!d) {
    error = "unknown option '" + std::string(key) + "'";
    return false;
  }
  if (d->type == kind::flag) {
    if (value) {
      error = std::string(key) + " takes no value";
      return false;
    }
    if (key == "no-echo") config.fault.no_echo = true;
    return true;
  }
  if (!value) {
    error = std::string(key) + " needs a value (" + std::string(d->value_name) + ")";
    return false;
  }
  return set_value(config, *d, *value, error);
}

bool apply_option_list(station_config& config, std::string_view list, std::string& error) {
  if (list.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.empty()) {
      error = "empty item in station options";
      return false;
    }
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (!apply_option(config, item, nullptr, error)) return false;
    } else {
      std::string value(item.substr(eq + 1));
      if (!apply_option(config, item.substr(0, eq), &value, error)) return false;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::vector<option_name> option_names() {
  std::vector<option_name> out;
  for (const auto& d : option_defs) out.push_back({d.key, d.type == kind::flag, d.value_name});
  return out;
}

std::string options_help() {
  std::string out;
  for (const auto& d : option_defs) {
    std::string left = "  --" + std::string(d.key);
    if (!d.value_name.empty()) left += " " + std::string(d.value_name);
    left.resize(std::max<size_t>(left.size() + 1, 24), ' ');
    out += left + std::string(d.help) + "\n";
  }
  return out;
}

bool password_from_utf8(std::string_view utf8, std::string& cp866, std::string& error) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    int b = pc::cp866_from_unicode(pc::utf8_next(utf8, i));
    if (b < 0) {
      error = "the password holds a character without a code page 866 byte";
      return false;
    }
    out += char(b);
  }
  if (out.empty() || out.size() > size_t(password_length)) {
    error = "the password has 1 to 6 characters";
    return false;
  }
  out.resize(size_t(password_length), ' ');
  if (!valid_password(out)) {
    error = "the password must not begin with a blank and may hold only characters the console's "
            "password field takes (printable ASCII, А-п, р-я)";
    return false;
  }
  cp866 = out;
  return true;
}

}  // namespace stationsim
