// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/posix_calendar.h"

#include <time.h>

#include "pc/host_calendar.h"

namespace host {

namespace {

class posix_calendar final : public pc::host_calendar {
 public:
  int64_t local_seconds_now() override {
    time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    return int64_t(t) + local.tm_gmtoff;
  }
};

}  // namespace

void install_posix_calendar() {
  static posix_calendar calendar;
  pc::install_host_calendar(&calendar);
}

}  // namespace host
