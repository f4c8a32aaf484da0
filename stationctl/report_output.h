// The station's report as the program prints it: for people, the 35 parameters with the
// Russian labels of the console's parameter window, aligned; for scripts, one JSON object on
// one line, keyed by the station's report keywords (lower case, words joined by '_'), each
// value a string or, for a keyword with several values, an array of strings.
#pragma once

#include <string>

namespace stationctl {

// From stationcfg::param_table, in UTF-8, ending in a line feed.
std::string report_text();
std::string report_json();

// A row's name in the JSON report: its keyword's key, with the index for a keyword with
// several values ("available_channels[3]").
std::string report_row_name(int row);

}  // namespace stationctl
