// SPDX-License-Identifier: GPL-2.0-or-later
// Files a program writes or reads by a name the user controls (the port trace, term's log and
// command file): only regular files, and never through a symbolic link. A configuration file
// the program only reads (the site's ports) may be a link to a regular file.
//
// A link planted under the name would otherwise send the line's traffic (a password among it)
// into its target, or truncate it; a FIFO or a device would block the program or be changed
// for everyone. The file is opened non-blocking, so that a FIFO cannot hold the open itself,
// and checked before anything is written or read; it is then made blocking again.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The descriptor (close-on-exec) of the regular file at path, opened with flags (O_RDONLY,
// O_WRONLY, O_CREAT, O_APPEND, ...) and created with mode when new; -1 with a reason ("not a
// regular file", "a symbolic link", or the system's message) otherwise.
enum class file_links { refuse, follow };
int open_regular_file(const std::string& path, int flags, mode_t mode, std::string& why,
                      file_links links = file_links::refuse);

}  // namespace host
