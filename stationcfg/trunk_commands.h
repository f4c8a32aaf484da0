// The trunk commands: the station's sixteen channel positions written from one trunk, whole
// (change_trunk: positions 0-7, the rest emptied) or in part (change_trunk_part: a run of 1 to 8
// positions). The handlers are declared in stationcfg/handlers.h.
//
// Trunk t is the eight channels trunk_base[t], + 2, ..., + 14. Every run sends the same eleven
// lines: cmd_pct_a, the eight position lines "AT%C<a>%C<b>" LF CR carrying positions 2k and
// 2k + 1 (zeros included, so all sixteen positions are rewritten), cmd_quote_h, cmd_report.
#pragma once

#include <array>
#include <cstdint>

namespace stationcfg {

constexpr int trunk_first = 1, trunk_last = 22;
constexpr int channel_positions = 16;

// The first channel of each trunk, indexed by trunk number 1 to 22 (index 0 is no trunk). The
// spacing is 16, and 24 after trunks 4, 12 and 20.
extern const std::array<int16_t, trunk_last + 1> trunk_base;

}  // namespace stationcfg
