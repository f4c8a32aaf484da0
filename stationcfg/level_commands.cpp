// SPDX-License-Identifier: GPL-2.0-or-later
// The level commands of the "Команды" pull-down.
#include "stationcfg/level_commands.h"

#include <string_view>

#include "stationcfg/command_runner.h"
#include "stationcfg/command_texts.h"
#include "stationcfg/handlers.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"

namespace stationcfg {

namespace {

namespace t = command_texts;

constexpr winkit::rect level_box{10, 20, 15, 55};
constexpr std::string_view level_mask = "%%%";
constexpr int field_row = 2, field_col = 15;
constexpr int16_t refusal_units = 10;    // transmit and detection
constexpr int32_t gain_refusal_seconds = 1;

// Indexed by level_setting.
const char* const level_prefixes[] = {cmd_transmit_level_prefix, cmd_detect_level_prefix, cmd_gain_prefix};

void change_level(std::string_view prompt, level_setting which, notice_wait refusal_wait) {
  if (!check_connection()) return;
  char field[level_field_size];
  static_assert(level_mask.size() + 1 == level_field_size);
  const prompt_line prompts[] = {{0, prompt}};
  const entry_field fields[] = {{field_row, field_col, level_mask, false, field}};
  entry_dialog(level_box, prompts, fields);

  char line[level_line_size];
  const char* list[level_list_length];
  if (!level_lines(which, field, line, list)) {
    show_notice(notice_box, info_attr, info_text_attr, t::bad_parameters, false, refusal_wait);
    return;
  }
  run_commands(level_list_length, list);
}

notice_wait short_refusal() { return notice_ms(refusal_units * delay_unit); }

}  // namespace

bool level_lines(level_setting which, const char* field, char (&line)[level_line_size],
                 const char* (&list)[level_list_length]) {
  if (field_value(field) > level_max) return false;
  // The field goes out as it stands, blanks included, not as a re-formatted number.
  compose_line(line, sizeof line, {level_prefixes[size_t(which)], field, cmd_eol});
  list[0] = line;
  list[1] = cmd_store;
  list[2] = cmd_report;
  return true;
}

void change_tx_level() { change_level(t::enter_tx_level, level_setting::transmit, short_refusal()); }

void change_detect_level() { change_level(t::enter_detect_level, level_setting::detect, short_refusal()); }

void change_gain_level() {
  change_level(t::enter_gain_level, level_setting::gain, notice_seconds(gain_refusal_seconds));
}

}  // namespace stationcfg
