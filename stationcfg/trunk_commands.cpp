// The trunk commands of the "Команды" pull-down.
#include "stationcfg/trunk_commands.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "stationcfg/command_runner.h"
#include "stationcfg/command_texts.h"
#include "stationcfg/handlers.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"

namespace stationcfg {

const std::array<int16_t, trunk_last + 1> trunk_base = {
    0,                                 // no trunk 0
    92,  108, 124, 140,                // trunks 1-4
    164, 180, 196, 212, 228, 244, 260, 276,  // trunks 5-12
    300, 316, 332, 348, 364, 380, 396, 412,  // trunks 13-20
    436, 452,                          // trunks 21-22
};

namespace {

namespace t = command_texts;

constexpr winkit::rect trunk_box{10, 25, 16, 51};
constexpr winkit::rect trunk_part_box{7, 20, 21, 60};

constexpr std::string_view trunk_mask = "%%";
constexpr std::string_view start_mask = "%%";
constexpr std::string_view count_mask = "%";
constexpr int trunk_row = 3, trunk_col = 10;
constexpr int part_col = 16;
constexpr int part_trunk_row = 3, part_start_row = 7, part_count_row = 11;

constexpr int count_min = 1, count_max = 8;
constexpr int16_t refusal_units = 10;
constexpr int channel_step = 2;  // between neighbouring channels of a trunk

constexpr int position_lines = channel_positions / 2;
constexpr size_t position_line_size = 20;  // the longest line, two three-digit values, has 14
constexpr int16_t list_length = position_lines + 3;

using channel_list = std::array<int16_t, channel_positions>;

void refuse(std::string_view text) {
  show_notice(notice_box, info_attr, info_text_attr, text, false, notice_ms(refusal_units * delay_unit));
}

// The list of a run: cmd_pct_a, the eight position lines, cmd_quote_h and cmd_report.
void send_channels(const channel_list& ch) {
  char lines[position_lines][position_line_size];
  const char* list[list_length];
  int n = 0;
  list[n++] = cmd_pct_a;
  for (int k = 0; k < position_lines; ++k) {
    std::snprintf(lines[k], position_line_size, "%s%d%s%d%s", cmd_pct_c_prefix, ch[size_t(2 * k)],
                  cmd_pct_c_tail, ch[size_t(2 * k + 1)], cmd_eol);
    list[n++] = lines[k];
  }
  list[n++] = cmd_quote_h;
  list[n++] = cmd_report;
  run_commands(list_length, list);
}

}  // namespace

void change_trunk() {
  if (!check_connection()) return;
  char field[trunk_mask.size() + 1];
  const prompt_line prompts[] = {{0, t::enter_trunk}, {1, t::trunk_range}};
  const entry_field fields[] = {{trunk_row, trunk_col, trunk_mask, false, field}};
  entry_dialog(trunk_box, prompts, fields);

  int trunk = field_value(field);
  if (trunk < trunk_first || trunk > trunk_last) return refuse(t::bad_trunk);
  channel_list ch{};
  for (int p = 0; p < position_lines; ++p) ch[size_t(p)] = int16_t(trunk_base[size_t(trunk)] + channel_step * p);
  send_channels(ch);
}

void change_trunk_part() {
  if (!check_connection()) return;
  char trunk_field[trunk_mask.size() + 1], start_field[start_mask.size() + 1], count_field[count_mask.size() + 1];
  const prompt_line prompts[] = {
      {0, t::enter_trunk}, {1, t::trunk_range},  {4, t::enter_start},
      {5, t::start_range}, {8, t::enter_count},  {9, t::count_range},
  };
  const entry_field fields[] = {
      {part_trunk_row, part_col, trunk_mask, false, trunk_field},
      {part_start_row, part_col, start_mask, false, start_field},
      {part_count_row, part_col, count_mask, false, count_field},
  };
  entry_dialog(trunk_part_box, prompts, fields);

  int trunk = field_value(trunk_field), start = field_value(start_field), count = field_value(count_field);
  bool valid = trunk >= trunk_first && trunk <= trunk_last && start >= 0 && start < channel_positions &&
               count >= count_min && count <= count_max && start + count <= channel_positions;
  if (!valid) return refuse(t::bad_parameters);
  // Counted from position 0, not from the start: position s gets trunk_base + 4s.
  channel_list ch{};
  for (int p = start; p < start + count; ++p)
    ch[size_t(p)] = int16_t(trunk_base[size_t(trunk)] + channel_step * start + channel_step * p);
  send_channels(ch);
}

}  // namespace stationcfg
