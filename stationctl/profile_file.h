// Profiles as files: the text save writes, read back whole, and written atomically (a
// temporary file in the same directory, flushed, renamed over the old one), so a profile on
// disk is always either the old one or the new one, never half of either.
#pragma once

#include <string>

#include "stationctl/settings.h"

namespace stationctl {

// Where a profile came from, for the comments at its top.
struct profile_origin {
  std::string model, serial, port;
  long long unix_time;
};

// The profile's text: the comments, then every setting it holds, one `key = value` a line.
std::string profile_text(const profile& p, const profile_origin& origin);

// The whole file (at most profile_size_max bytes and one more, so that a larger one is seen);
// false with a message in error.
bool read_file(const std::string& path, std::string& text, std::string& error);

// Writes text to path atomically with mode 0644; false with a message in error.
bool write_file_atomically(const std::string& path, const std::string& text, std::string& error);

// The time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_time_text(long long unix_time);

}  // namespace stationctl
