// SPDX-License-Identifier: GPL-2.0-or-later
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
constexpr int whole_trunk_count = 8;

void refuse(std::string_view text) {
  show_notice(notice_box, info_attr, info_text_attr, text, false, notice_ms(refusal_units * delay_unit));
}

void send_channels(const channel_list& ch) {
  position_line_buffers lines;
  const char* list[channel_list_length];
  channel_lines(ch, lines, list);
  run_commands(channel_list_length, list);
}

}  // namespace

bool trunk_channels(int trunk, int start, int count, channel_list& ch) {
  bool valid = trunk >= trunk_first && trunk <= trunk_last && start >= 0 && start < channel_positions &&
               count >= count_min && count <= count_max && start + count <= channel_positions;
  if (!valid) return false;
  // Counted from position 0, not from the start: position s gets trunk_base + 4s.
  ch = {};
  for (int p = start; p < start + count; ++p)
    ch[size_t(p)] = int16_t(trunk_base[size_t(trunk)] + channel_step * start + channel_step * p);
  return true;
}

void channel_lines(const channel_list& ch, position_line_buffers& lines, const char* (&list)[channel_list_length]) {
  int n = 0;
  list[n++] = cmd_pct_a;
  for (int k = 0; k < position_lines; ++k) {
    std::snprintf(lines[k], position_line_size, "%s%d%s%d%s", cmd_pct_c_prefix, ch[size_t(2 * k)],
                  cmd_pct_c_tail, ch[size_t(2 * k + 1)], cmd_eol);
    list[n++] = lines[k];
  }
  list[n++] = cmd_quote_h;
  list[n++] = cmd_report;
}

void change_trunk() {
  if (!check_connection()) return;
  char field[trunk_mask.size() + 1];
  const prompt_line prompts[] = {{0, t::enter_trunk}, {1, t::trunk_range}};
  const entry_field fields[] = {{trunk_row, trunk_col, trunk_mask, false, field}};
  entry_dialog(trunk_box, prompts, fields);

  channel_list ch{};
  if (!trunk_channels(field_value(field), 0, whole_trunk_count, ch)) return refuse(t::bad_trunk);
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

  channel_list ch{};
  if (!trunk_channels(field_value(trunk_field), field_value(start_field), field_value(count_field), ch))
    return refuse(t::bad_parameters);
  send_channels(ch);
}

}  // namespace stationcfg
