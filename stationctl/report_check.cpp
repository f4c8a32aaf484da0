// SPDX-License-Identifier: GPL-2.0-or-later
#include "stationctl/report_check.h"

#include <cstring>
#include <string_view>

#include "stationcfg/params.h"
#include "stationctl/report_output.h"

namespace stationctl {

namespace {

enum class row_form { digits, aon, state, text };

// By row, in the parameter table's order.
row_form form_of(int row) {
  switch (row) {
    case 0:   // model
    case 15:  // start-up locked code
      return row_form::text;
    case 3: return row_form::aon;
    case 1:   // connection
    case 2:   // mode
    case 4:   // sender
    case 16:  // access
    case 17:  // password
      return row_form::state;
    default: return row_form::digits;
  }
}

bool all_digits(std::string_view v) {
  for (char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

bool state_word(std::string_view v) {
  for (const auto& t : stationcfg::value_translation)
    if (v == t.russian) return true;
  for (char c : v)
    if (!((c >= 'A' && c <= 'Z') || c == ' ')) return false;
  return true;
}

bool aon_word(std::string_view v) {
  return v == "ON" || v == stationcfg::value_translation[1].russian ||  // "OFF"
         v == stationcfg::value_translation[9].russian;                 // "DISABLE": no АОН
}

bool plain_text(std::string_view v) {
  if (v.find(':') != std::string_view::npos || v.find("..") != std::string_view::npos || v.front() == '.') return false;
  for (char c : v)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
  return true;
}

bool readable(int row) {
  const char* text = stationcfg::param_table[row];
  std::string_view v(text, strnlen(text, stationcfg::param_width));
  if (v.empty()) return false;
  switch (form_of(row)) {
    case row_form::digits: return all_digits(v);
    case row_form::aon: return aon_word(v);
    case row_form::state: return state_word(v);
    case row_form::text: return plain_text(v);
  }
  return false;
}

}  // namespace

std::vector<std::string> unreadable_parameters() {
  std::vector<std::string> out;
  for (int row = 0; row < stationcfg::param_rows; ++row)
    if (!readable(row)) out.push_back(report_row_name(row));
  return out;
}

}  // namespace stationctl
