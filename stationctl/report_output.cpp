// The station's report as text and as JSON.
#include "stationctl/report_output.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "stationcfg/params.h"
#include "stationctl/json.h"

namespace stationctl {

namespace {

std::string row_utf8(int row) {
  const char* text = stationcfg::param_table[row];
  return utf8_of_cp866({text, strnlen(text, stationcfg::param_width)});
}

// Characters, not bytes: the labels are Cyrillic.
size_t width_of(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (uint8_t(c) & 0xC0) != 0x80;
  return n;
}

std::string json_key(const char* word) {
  std::string key;
  for (const char* p = word; *p; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') key += char(c - 'A' + 'a');
    else if (c >= '0' && c <= '9') key += c;
    else if (!key.empty() && key.back() != '_') key += '_';
  }
  return key;
}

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
  std::string out = "{";
  bool first = true;
  for (const auto& k : stationcfg::report_keywords) {
    out += std::string(first ? "" : ",") + json_string(json_key(k.word)) + ":";
    first = false;
    if (k.values == 1) {
      out += json_string(row_utf8(k.first_row));
      continue;
    }
    std::vector<std::string> values;
    for (int r = k.first_row; r < k.first_row + k.values; ++r) values.push_back(row_utf8(r));
    out += json_strings(values);
  }
  return out + "}\n";
}

}  // namespace stationctl
