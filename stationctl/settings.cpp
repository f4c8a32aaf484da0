// SPDX-License-Identifier: GPL-2.0-or-later
// The settings a profile holds, their ranges, and what the report shows of them.
#include "stationctl/settings.h"

#include <cstring>

#include "stationcfg/access_commands.h"
#include "stationcfg/level_commands.h"
#include "stationcfg/params.h"
#include "stationcfg/trunk_commands.h"
#include "stationctl/json.h"

namespace stationctl {

namespace {

constexpr int number_max = 999;  // the three-digit fields

std::array<setting_def, setting_count> make_defs() {
  std::array<setting_def, setting_count> d{};
  d[iv_number_setting] = {"iv_number", setting_kind::number, -1, true};
  d[aon_setting] = {"aon", setting_kind::on_off, -1, true};
  for (int p = 0; p < channel_count; ++p)
    d[size_t(first_channel_setting + p)] = {"channel_" + std::to_string(p), setting_kind::channel, p, true};
  d[aon_number_setting] = {"aon_number", setting_kind::number, -1, false};
  d[tx_level_setting] = {"tx_level", setting_kind::level, -1, true};
  d[detect_level_setting] = {"detect_level", setting_kind::level, -1, true};
  d[gain_level_setting] = {"gain_level", setting_kind::level, -1, true};
  return d;
}

// Whether some trunk run of the dialogs puts channel at position.
bool trunk_can_put(int position, int channel) {
  for (int trunk = stationcfg::trunk_first; trunk <= stationcfg::trunk_last; ++trunk)
    for (int start = 0; start <= position; ++start) {
      stationcfg::channel_list ch{};
      if (stationcfg::trunk_channels(trunk, start, position - start + 1, ch) && ch[size_t(position)] == channel)
        return true;
    }
  return false;
}

std::string utf8_row(int row) { return utf8_of_cp866(row_text(row)); }

}  // namespace

const std::array<setting_def, setting_count> setting_defs = make_defs();

int row_of(const char* keyword) {
  for (const auto& k : stationcfg::report_keywords)
    if (std::strcmp(k.word, keyword) == 0) return k.first_row;
  return -1;
}

std::string_view row_text(int row) {
  const char* text = stationcfg::param_table[row];
  return {text, strnlen(text, stationcfg::param_width)};
}

std::optional<int> row_number(int row, size_t max_digits) {
  std::string_view text = row_text(row);
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

int find_setting(std::string_view key) {
  for (int i = 0; i < setting_count; ++i)
    if (setting_defs[size_t(i)].name == key) return i;
  return -1;
}

std::string range_error(int setting, int value) {
  const setting_def& d = setting_defs[size_t(setting)];
  switch (d.kind) {
    case setting_kind::number:
      if (value < 0 || value > number_max) return d.name + " takes 0 to 999";
      break;
    case setting_kind::on_off:
      if (value != 0 && value != 1) return d.name + " takes on or off";
      break;
    case setting_kind::level:
      if (value < 0 || value > stationcfg::level_max) return d.name + " takes 0 to 255";
      break;
    case setting_kind::channel:
      if (value != 0 && !trunk_can_put(d.position, value))
        return d.name + ": no trunk command puts channel " + std::to_string(value) + " at position " +
               std::to_string(d.position);
      break;
  }
  return {};
}

std::string value_text(int setting, int value) {
  if (setting_defs[size_t(setting)].kind == setting_kind::on_off) return value ? "on" : "off";
  return std::to_string(value);
}

std::string value_json(int setting, std::optional<int> value) {
  if (!value) return "null";
  if (setting_defs[size_t(setting)].kind == setting_kind::on_off) return json_string(value_text(setting, *value));
  return std::to_string(*value);
}

profile reported_settings() {
  profile p;
  p.values[iv_number_setting] = row_number(row_of("PHONE NUMBER"));
  // Read as the console's АОН toggle reads it, so that both agree on what "on" is.
  if (!row_text(row_of("AON")).empty()) p.values[aon_setting] = stationcfg::aon_shown_off() ? 0 : 1;
  int channels = row_of("AVAILABLE CHANNELS");
  for (int k = 0; k < channel_count; ++k) p.values[size_t(first_channel_setting + k)] = row_number(channels + k);
  p.values[tx_level_setting] = row_number(row_of("LEVEL TRANSMIT"));
  p.values[detect_level_setting] = row_number(row_of("LEVEL DETECT"));
  p.values[gain_level_setting] = row_number(row_of("LEVEL GAIN"));
  return p;
}

std::string reported_model() { return utf8_row(row_of("MODEL")); }
std::string reported_serial() { return utf8_row(row_of("SERIAL NUMBER")); }

}  // namespace stationctl
