// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the files the program reads and writes (a profile, the password file, the audit
// trail, a saved profile): only a regular file, or, to be made, a path where nothing is yet.
// Anything else (a FIFO, a device, a directory, a socket) is refused before it is opened, in
// words that say what it is, and the open itself does not wait (O_NONBLOCK), so a FIFO put there
// in the meantime cannot hang the program. A file that is written is never reached through a
// symbolic link, nor taken when it has another name (a hard link): that is where another
// user's link would lead a write. Both are checked on the file opened, not on its name.
#pragma once

#include <sys/types.h>

#include <string>

namespace stationctl {

// refuse: no symbolic link to it, no other hard link to it.
enum class file_links { follow, refuse };

// A descriptor (blocking, close-on-exec) for a regular file at path, or -1 with the message in
// error ("PATH is a FIFO, not a regular file", "PATH: there is no such file").
int open_regular(const std::string& path, int flags, mode_t mode, file_links links, std::string& error);

// "a FIFO", "a character device", "a directory", ... for a file's mode.
std::string file_kind(mode_t mode);

// An errno in words for messages about files.
std::string file_problem(int error_number);

// The folder a path is in ("." for a bare name).
std::string folder_of(const std::string& path);

}  // namespace stationctl
