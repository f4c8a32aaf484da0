// SPDX-License-Identifier: GPL-2.0-or-later
// The level commands: the station's transmit, detection and gain levels. The handlers are
// declared in stationcfg/handlers.h.
//
// The three are one pattern: a field of three digits or blanks, a value of 0 to 255 (blanks
// count as 0), and the list of the level line (the prefix and the field's three characters as
// they stand), cmd_store and cmd_report. A value of 256 or more is refused with a notice.
// level_lines builds that list without the dialog, for callers that have the field's text.
#pragma once

#include <cstddef>

namespace stationcfg {

constexpr int level_max = 255;

enum class level_setting { transmit, detect, gain };

constexpr size_t level_field_size = 4;  // three characters and NUL
constexpr size_t level_line_size = 16;
constexpr int level_list_length = 3;

// The list of a level change from the field's text: the level line (built into line), cmd_store
// and cmd_report. False, with nothing built, when the field's value is over level_max.
bool level_lines(level_setting which, const char* field, char (&line)[level_line_size],
                 const char* (&list)[level_list_length]);

}  // namespace stationcfg
