// SPDX-License-Identifier: GPL-2.0-or-later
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
// false with a message in error. Only a regular file is read (a link to one is followed).
bool read_file(const std::string& path, std::string& text, std::string& error);

// Whether text could be written to path: nothing is there yet or a regular file is (never a
// link, a device, a FIFO), in a folder that is there and takes a new file (one is made and
// removed); false with the reason.
// Looked at before the station is called, so that a run never ends for a bad path after it.
bool check_write_target(const std::string& path, std::string& error);

// Writes text to path atomically; a file replaced keeps its mode, a new one gets 0666 less the
// umask. False with a message in error.
bool write_file_atomically(const std::string& path, const std::string& text, std::string& error);

// The time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_time_text(long long unix_time);

}  // namespace stationctl
