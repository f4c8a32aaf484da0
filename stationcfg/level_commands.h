// The level commands: the station's transmit, detection and gain levels. The handlers are
// declared in stationcfg/handlers.h.
//
// The three are one pattern: a field of three digits or blanks, a value of 0 to 255 (blanks
// count as 0), and the list of the level line (the prefix and the field's three characters as
// they stand), cmd_store and cmd_report. A value of 256 or more is refused with a notice.
#pragma once

namespace stationcfg {

constexpr int level_max = 255;

}  // namespace stationcfg
