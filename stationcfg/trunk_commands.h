// SPDX-License-Identifier: GPL-2.0-or-later
// The trunk commands: the station's sixteen channel positions written from one trunk, whole
// (change_trunk: positions 0-7, the rest emptied) or in part (change_trunk_part: a run of 1 to 8
// positions). The handlers are declared in stationcfg/handlers.h.
//
// Trunk t is the eight channels trunk_base[t], + 2, ..., + 14. Every run sends the same eleven
// lines: cmd_pct_a, the eight position lines "AT%C<a>%C<b>" LF CR carrying positions 2k and
// 2k + 1 (zeros included, so all sixteen positions are rewritten), cmd_quote_h, cmd_report.
// The channels of a trunk and the list for a set of positions are built without the dialogs
// by trunk_channels and channel_lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace stationcfg {

constexpr int trunk_first = 1, trunk_last = 22;
constexpr int channel_positions = 16;

// The first channel of each trunk, indexed by trunk number 1 to 22 (index 0 is no trunk). The
// spacing is 16, and 24 after trunks 4, 12 and 20.
extern const std::array<int16_t, trunk_last + 1> trunk_base;

using channel_list = std::array<int16_t, channel_positions>;

// The positions of a trunk run: positions start to start + count - 1 get channels of the trunk
// (the whole trunk is start 0, count 8), the others are emptied. False, with ch untouched, when
// the trunk, the start or the count is not one the dialogs take.
bool trunk_channels(int trunk, int start, int count, channel_list& ch);

constexpr int position_lines = channel_positions / 2;
constexpr size_t position_line_size = 20;  // the longest line, two three-digit values, has 14
constexpr int channel_list_length = position_lines + 3;
using position_line_buffers = char[position_lines][position_line_size];

// The list of a run that writes ch: cmd_pct_a, the eight position lines (built into lines),
// cmd_quote_h and cmd_report.
void channel_lines(const channel_list& ch, position_line_buffers& lines, const char* (&list)[channel_list_length]);

}  // namespace stationcfg
