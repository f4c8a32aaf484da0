// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_files.h"

#include "pc/host_slot.h"

namespace pc {

namespace {
detail::host_slot<host_files> installed;
}

host_files* install_host_files(host_files* files) { return installed.install(files); }

host_files& detail::installed_host_files() {
  return installed.get("the machine needs the host's files: none are installed");
}

}  // namespace pc
