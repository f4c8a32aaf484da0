// SPDX-License-Identifier: GPL-2.0-or-later
// The strict profile reader.
#include "stationctl/profile_reader.h"

#include <array>

#include "host/printable.h"
#include "pc/cp866.h"

namespace stationctl {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Valid UTF-8 without control characters other than tab (and the CR of a CR LF line end).
bool is_text_line(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    auto b = uint8_t(line[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && !(b == '\r' && i + 1 == line.size())) || b == 0x7F) return false;
      ++i;
      continue;
    }
    size_t at = i;
    char32_t cp = pc::utf8_next(line, i);
    size_t len = i - at;
    bool shortest = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800) || (len == 4 && cp >= 0x10000);
    if (cp == 0xFFFD || !shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

// One to three decimal digits, as the console's three-character fields hold.
bool parse_number(std::string_view text, int& out) {
  if (text.empty() || text.size() > 3) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool parse_setting(std::string_view key, std::string_view value, profile& out, std::string& reason) {
  int setting = find_setting(key);
  if (setting < 0) {
    reason = "unknown key '" + host::printable(key) + "'";
    return false;
  }
  const setting_def& d = setting_defs[size_t(setting)];
  if (out.values[size_t(setting)]) {
    reason = "repeated key '" + d.name + "'";
    return false;
  }
  int v = 0;
  if (d.kind == setting_kind::on_off) {
    if (value != "on" && value != "off") {
      reason = d.name + " takes on or off, not '" + host::printable(value) + "'";
      return false;
    }
    v = value == "on";
  } else if (!parse_number(value, v)) {
    reason = d.name + " takes a number of at most three digits, not '" + host::printable(value) + "'";
    return false;
  }
  reason = range_error(setting, v);
  if (!reason.empty()) return false;
  out.values[size_t(setting)] = v;
  return true;
}

bool read_profile(std::string_view text, const std::string& name, profile& out, std::string& error) {
  out = profile{};
  std::array<int, setting_count> first_line{};
  int number = 0;
  auto refuse = [&](const std::string& reason) {
    error = name + ":" + std::to_string(number) + ": " + reason;
    out = profile{};
    return false;
  };
  if (text.size() > profile_size_max) {
    number = 1;
    return refuse("larger than " + std::to_string(profile_size_max) + " bytes: not a profile");
  }
  // A byte order mark, as some editors write one, is no part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!is_text_line(raw)) return refuse("not text");
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return refuse("expected 'key = value'");
    std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key.empty()) return refuse("expected 'key = value': no key");
    int setting = find_setting(key);
    if (setting >= 0 && out.values[size_t(setting)])
      return refuse("repeated key '" + host::printable(key) + "' (first on line " +
                    std::to_string(first_line[size_t(setting)]) + ")");
    std::string reason;
    if (!parse_setting(key, value, out, reason)) return refuse(reason);
    first_line[size_t(setting)] = number;
  }
  return true;
}

}  // namespace stationctl
