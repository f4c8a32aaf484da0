// SPDX-License-Identifier: GPL-2.0-or-later
// The station's report as the program prints it: for people, the 35 parameters with the
// Russian labels of the console's parameter window, aligned; for scripts, one JSON object on
// one line as share/kirsa/stationctl-1.schema.json describes it: English keys (a profile's
// keys for the settings a profile holds), numbers as numbers, states as the station's own
// words in lower case, null for what the report did not show.
#pragma once

#include <string>

namespace stationctl {

// From stationcfg::param_table, in UTF-8, ending in a line feed.
std::string report_text();
std::string report_json();

// A row's key in the JSON report ("tx_level", "channel_3").
std::string report_row_name(int row);

}  // namespace stationctl
