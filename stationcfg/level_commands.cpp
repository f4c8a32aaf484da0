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
constexpr size_t level_line_size = 16;
constexpr int16_t refusal_units = 10;    // transmit and detection
constexpr int32_t gain_refusal_seconds = 1;

void change_level(std::string_view prompt, const char* prefix, notice_wait refusal_wait) {
  if (!check_connection()) return;
  char field[level_mask.size() + 1];
  const prompt_line prompts[] = {{0, prompt}};
  const entry_field fields[] = {{field_row, field_col, level_mask, false, field}};
  entry_dialog(level_box, prompts, fields);

  if (field_value(field) > level_max) {
    show_notice(notice_box, info_attr, info_text_attr, t::bad_parameters, false, refusal_wait);
    return;
  }
  // The field goes out as it stands, blanks included, not as a re-formatted number.
  char line[level_line_size];
  compose_line(line, sizeof line, {prefix, field, cmd_eol});
  const char* const list[] = {line, cmd_store, cmd_report};
  run_commands(3, list);
}

notice_wait short_refusal() { return notice_ms(refusal_units * delay_unit); }

}  // namespace

void change_tx_level() { change_level(t::enter_tx_level, cmd_transmit_level_prefix, short_refusal()); }

void change_detect_level() { change_level(t::enter_detect_level, cmd_detect_level_prefix, short_refusal()); }

void change_gain_level() { change_level(t::enter_gain_level, cmd_gain_prefix, notice_seconds(gain_refusal_seconds)); }

}  // namespace stationcfg
