// SPDX-License-Identifier: GPL-2.0-or-later
// A machine powered on with the host's calendar starts its date and time of day from the local
// time of the process's time zone (TZ, as POSIX writes it: "UTC-3" is three hours east).
#include <time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/posix_calendar.h"
#include "pc/dos.h"
#include "pc/power.h"
#include "tests/support/machine_fixture.h"

namespace {

struct zone_case {
  const char* tz;
  int64_t east_s;  // the zone's offset from UTC
};

class posix_calendar : public ::testing::TestWithParam<zone_case> {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz, had_tz_ = true;
    setenv("TZ", GetParam().tz, 1);
    tzset();
    host::install_posix_calendar();
  }
  void TearDown() override {
    pc::power_off();
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

// The zone's civil time at t seconds since 1970 (UTC), as gmtime_r reads it.
struct tm zone_time(time_t t, int64_t east_s) {
  time_t shifted = t + time_t(east_s);
  struct tm out;
  gmtime_r(&shifted, &out);
  return out;
}

TEST_P(posix_calendar, the_bios_starts_from_the_zones_date_and_time) {
  auto config = test::virtual_machine();
  config.calendar_start_s = -1;
  const time_t before = time(nullptr);
  pc::power_on(config);
  const time_t after = time(nullptr);
  const pc::dos_date d = pc::dos_get_date();
  const pc::dos_time t = pc::dos_get_time();
  // The BIOS counts whole ticks (65536/1193182 s): its time may be a second short of the start.
  const int seconds_of_day = t.hour * 3600 + t.minute * 60 + t.second;
  bool matched = false;
  for (time_t at = before - 1; at <= after && !matched; ++at) {
    const struct tm z = zone_time(at, GetParam().east_s);
    matched = z.tm_year + 1900 == d.year && z.tm_mon + 1 == d.month && z.tm_mday == d.day &&
              z.tm_hour * 3600 + z.tm_min * 60 + z.tm_sec == seconds_of_day;
  }
  EXPECT_TRUE(matched) << d.year << "-" << d.month << "-" << d.day << " " << t.hour << ":" << t.minute << ":"
                       << t.second << " in " << GetParam().tz;
}

INSTANTIATE_TEST_SUITE_P(zones, posix_calendar,
                         ::testing::Values(zone_case{"UTC0", 0}, zone_case{"UTC-3", 3 * 3600},
                                           zone_case{"<-0530>5:30", -(5 * 3600 + 30 * 60)},
                                           zone_case{"<+14>-14", 14 * 3600}));

}  // namespace
