// SPDX-License-Identifier: GPL-2.0-or-later
// The station's report as text and as JSON.
#include "stationctl/report_output.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "stationcfg/params.h"
#include "stationctl/json.h"
#include "stationctl/settings.h"

namespace stationctl {

namespace {

std::string row_utf8(int row) { return utf8_of_cp866(row_text(row)); }

// Characters, not bytes: the labels are Cyrillic.
size_t width_of(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (uint8_t(c) & 0xC0) != 0x80;
  return n;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A state as the station worded it, in lower case: the console shows eleven of its words in
// Russian and any other text as it came (upper-cased); null when it is none of the words the
// parameter takes.
std::string state_json(int row, std::initializer_list<std::string_view> words) {
  std::string_view shown = row_text(row);
  std::string word = lower(shown);
  // The first pair's Russian word is never stored: ON stays as it came.
  for (size_t k = 1; k < stationcfg::value_translation.size(); ++k)
    if (shown == stationcfg::value_translation[k].russian) word = lower(stationcfg::value_translation[k].english);
  for (std::string_view w : words)
    if (word == w) return json_string(word);
  return "null";
}

std::string number_json(std::optional<int> n) { return n ? std::to_string(*n) : "null"; }

std::string text_json(const std::string& utf8) { return utf8.empty() ? "null" : json_string(utf8); }

}  // namespace

std::string report_text() {
  std::vector<std::string> labels;
  size_t width = 0;
  for (const auto& l : stationcfg::param_labels) {
    labels.push_back(utf8_of_cp866(l.text));
    width = std::max(width, width_of(labels.back()));
  }
  std::string out;
  for (int i = 0; i < stationcfg::param_rows; ++i) {
    const std::string& label = labels[size_t(i)];
    out += label + std::string(width - width_of(label) + 2, ' ') + row_utf8(i) + "\n";
  }
  return out;
}

namespace {

// The JSON's keys of rows 0 to 18, in the parameter table's order; the channel positions
// follow with the profile's keys.
constexpr std::string_view row_keys[] = {
    "model", "connection", "mode", "aon", "sender", "rx_synthesizer", "tx_synthesizer",
    "marker_frequency", "disconnect_frequency", "occupy_frequency", "tx_level", "detect_level",
    "gain_level", "iv_number", "serial_number", "lock_code", "access", "password", "current_channel",
};
constexpr int first_channel_row = int(std::size(row_keys));
static_assert(first_channel_row + channel_count == stationcfg::param_rows);

// The settings a profile holds are read as save reads them, so that a report and a profile
// agree on them; the rest as the station put them.
std::string row_json(int row, const profile& p) {
  auto setting = [&](int i) { return value_json(i, p.values[size_t(i)]); };
  auto number = [&] { return number_json(row_number(row, 9)); };
  if (row >= first_channel_row) return setting(first_channel_setting + row - first_channel_row);
  switch (row) {
    case 0: return text_json(reported_model());
    case 1: return state_json(row, {"searching", "ringing", "test", "answer", "dialing"});
    case 2: return state_json(row, {"base", "remote"});
    case 3: return setting(aon_setting);
    case 4: return state_json(row, {"on", "off"});
    case 10: return setting(tx_level_setting);
    case 11: return setting(detect_level_setting);
    case 12: return setting(gain_level_setting);
    case 13: return setting(iv_number_setting);
    case 14: return text_json(reported_serial());
    case 15: return text_json(row_utf8(row));
    case 16: return state_json(row, {"enable", "disable"});
    case 17: return state_json(row, {"open", "locked"});
    default: return number();  // the synthesizers, the frequencies, the current channel
  }
}

}  // namespace

std::string report_row_name(int row) {
  if (row >= first_channel_row) return setting_defs[size_t(first_channel_setting + row - first_channel_row)].name;
  return std::string(row_keys[row]);
}

std::string report_json() {
  const profile p = reported_settings();
  std::string out = "{\"schema\":1";
  for (int row = 0; row < stationcfg::param_rows; ++row)
    out += "," + json_string(report_row_name(row)) + ":" + row_json(row, p);
  return out + "}\n";
}

}  // namespace stationctl
