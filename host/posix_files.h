// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's files (pc/host_files.h) on a POSIX system: the port trace through
// host/regular_file.h, DOS's standard output to the process's.
#pragma once

namespace host {

// Installs them for every machine of the process.
void install_posix_files();

}  // namespace host
