// The station's report as text and as JSON.
#include "stationctl/report_output.h"

#include <algorithm>
#include <initializer_list>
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

std::string report_row_name(int row) {
  for (const auto& k : stationcfg::report_keywords)
    if (row >= k.first_row && row < k.first_row + k.values)
      return json_key(k.word) + (k.values == 1 ? "" : "[" + std::to_string(row - k.first_row) + "]");
  return "row " + std::to_string(row);
}

std::string report_json() {
  // In the report's order. The settings a profile holds are read as save reads them, so that
  // a report and a profile agree on them.
  const profile p = reported_settings();
  auto number = [&](int setting) { return number_json(p.values[size_t(setting)]); };
  constexpr size_t digits = 9;
  std::string out = "{\"schema\":1";
  auto add = [&](std::string_view key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":" + value;
  };
  add("model", text_json(reported_model()));
  add("connection", state_json(row_of("CONECTION"), {"searching", "ringing", "test", "answer", "dialing"}));
  add("mode", state_json(row_of("MODE"), {"base", "remote"}));
  const auto& aon = p.values[aon_setting];
  add("aon", aon ? json_string(value_text(aon_setting, *aon)) : "null");
  add("sender", state_json(row_of("SENDER"), {"on", "off"}));
  add("rx_synthesizer", number_json(row_number(row_of("SYNTHESIZES R&S"), digits)));
  add("tx_synthesizer", number_json(row_number(row_of("SYNTHESIZES R&S") + 1, digits)));
  add("marker_frequency", number_json(row_number(row_of("FREQ MARKER"), digits)));
  add("disconnect_frequency", number_json(row_number(row_of("FREQ DISCONNECT"), digits)));
  add("occupy_frequency", number_json(row_number(row_of("FREQ OCCUPY"), digits)));
  add("tx_level", number(tx_level_setting));
  add("detect_level", number(detect_level_setting));
  add("gain_level", number(gain_level_setting));
  add("iv_number", number(iv_number_setting));
  add("serial_number", text_json(reported_serial()));
  add("lock_code", text_json(utf8_of_cp866(row_text(row_of("START UP LOCKED CODE")))));
  add("access", state_json(row_of("ACCESS"), {"enable", "disable"}));
  add("password", state_json(row_of("PASSWORD"), {"open", "locked"}));
  add("current_channel", number_json(row_number(row_of("CURRENT CHANEL"), digits)));
  for (int k = first_channel_setting; k < first_channel_setting + channel_count; ++k)
    add(setting_defs[size_t(k)].name, number(k));
  return out + "}\n";
}

}  // namespace stationctl
