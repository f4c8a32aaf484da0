// SPDX-License-Identifier: GPL-2.0-or-later
// The settings a profile holds: exactly those the console's commands change and its report
// shows (the АОН number, which the report does not show, aside), in the console's menu order.
//
// Every setting is one small integer (АОН on is 1, off 0), so a profile is an array of optional
// values indexed by setting. The ranges are the ones the console's dialogs take: three digits
// for the numbers, 0-255 for the levels, and for a channel position only the channels the trunk
// dialogs can put there (or 0, empty).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace stationctl {

enum class setting_kind { number, on_off, channel, level };

constexpr int channel_count = 16;

// Indexes into profile::values, in the order the console's "Команды" pull-down lists them.
enum setting_index : int {
  iv_number_setting = 0,
  aon_setting = 1,
  first_channel_setting = 2,
  aon_number_setting = first_channel_setting + channel_count,
  tx_level_setting,
  detect_level_setting,
  gain_level_setting,
  setting_count,
};

struct setting_def {
  std::string name;  // the profile's key
  setting_kind kind;
  int position;      // channel position 0-15; -1 for the others
  bool reported;     // the report shows it, so it can be compared and checked
};
extern const std::array<setting_def, setting_count> setting_defs;

// The index of a key, or -1.
int find_setting(std::string_view key);

struct profile {
  std::array<std::optional<int>, setting_count> values;
};

// Why value is not one the console's dialogs take for setting (empty when it is).
std::string range_error(int setting, int value);
// A value as a profile writes it: "on"/"off" or decimal.
std::string value_text(int setting, int value);
// A value as the JSON writes it: "on"/"off", a number, or null for none.
std::string value_json(int setting, std::optional<int> value);

// The row of stationcfg::param_table that a report keyword's (first) value goes to.
int row_of(const char* keyword);
// The row's text, in code page 866.
std::string_view row_text(int row);
// The row as a number when it is all digits, one to max_digits
// (at most 9) of them.
std::optional<int> row_number(int row, size_t max_digits = 3);

// The settings the report in stationcfg::param_table shows; a row that does not read as a
// value is left out.
profile reported_settings();

// The station's model and serial number as the report shows them, in UTF-8.
std::string reported_model();
std::string reported_serial();

}  // namespace stationctl
