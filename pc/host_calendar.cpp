// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_calendar.h"

#include "pc/host_slot.h"

namespace pc {

namespace {
detail::host_slot<host_calendar> installed;
}

host_calendar* install_host_calendar(host_calendar* calendar) { return installed.install(calendar); }

host_calendar& detail::installed_host_calendar() {
  return installed.get("the machine needs the host's calendar: none is installed");
}

}  // namespace pc
