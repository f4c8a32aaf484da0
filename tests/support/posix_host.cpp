// SPDX-License-Identifier: GPL-2.0-or-later
// Every test program's machines run on this system's host, as the programs' do (host::boot):
// its files and its calendar are installed before main. Compiled into each test program itself
// (not kept in the support library, whose unreferenced parts the linker leaves out), so that a
// test powering a machine on by itself has them too. A test of its own host installs that one
// and puts these back afterwards.
#include "host/posix_calendar.h"
#include "host/posix_files.h"

namespace {

[[maybe_unused]] const bool posix_host_installed = [] {
  host::install_posix_files();
  host::install_posix_calendar();
  return true;
}();

}  // namespace
