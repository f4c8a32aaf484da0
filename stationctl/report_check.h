// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the report in the parameter table is one the station wrote whole. Line noise turns a
// report into something that still parses: a row missing, a letter among the digits of a
// number, a keyword line whose dots were hit so that its value starts with them. Such a
// report is never saved, printed or used to work out changes.
//
// Every one of the 35 rows must hold a value; the numbers (frequencies, levels, the ИВ
// number, the current channel, the channel positions) and the serial number are digits only;
// the АОН row says on or off as the console reads it; a state row is one of the console's
// state words or plain capital letters; the other texts (model, start-up code) are printable
// and hold none of the report's own punctuation (a ':' or a run of dots).
#pragma once

#include <string>
#include <vector>

namespace stationctl {

// The rows that do not read as the station writes them, named by the JSON report's keys
// ("tx_level", "channel_3").
std::vector<std::string> unreadable_parameters();

}  // namespace stationctl
