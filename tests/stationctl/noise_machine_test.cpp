// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl on a noisy line, on the console's machine: a report hit by the noise is read
// again, and one that never comes whole is never saved, printed or used for changes.
#include <sys/stat.h>

#include <sstream>

#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_fixture.h"

namespace test {
namespace {

struct noise_case {
  const char* garbage;
  int seed;
};

class ctl_noise_test : public ctl_test, public testing::WithParamInterface<noise_case> {};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST_P(ctl_noise_test, a_report_is_used_only_when_it_came_whole) {
  const noise_case c = GetParam();
  attach_station(1, std::string("garbage=") + c.garbage + ",seed=" + std::to_string(c.seed));
  attach_station(2);
  // What the station's profile is, from a quiet line.
  use_station(2);
  std::string clean = dir->file("clean.profile");
  ASSERT_EQ(run({"save", clean}).status, 0);

  use_station(1);
  std::string noisy = dir->file("noisy.profile");
  result saved = run({"save", noisy});
  if (saved.status == 0) {
    EXPECT_EQ(settings_part(file_text(noisy)), settings_part(file_text(clean)));
    EXPECT_NE(file_text(noisy).find("\n# model: RS-100\n# serial number: 004217\n"), std::string::npos);
  } else {
    EXPECT_FALSE(exists(noisy)) << "nothing saved from a report that did not pass";
    if (saved.status == 3) {
      EXPECT_NE(saved.err.find("stationctl: the station's report could not be read whole after 4 tries"),
                std::string::npos)
          << saved.err;
    } else {
      EXPECT_EQ(saved.status, 2) << saved.err;
    }
  }

  result set = run({"set", "iv_number=345", "tx_level=200", "--json"});
  // Whatever went to the station went from a report that passed: its old values are the
  // station's, and the serial number is its own.
  std::istringstream trail(audit_text());
  for (std::string line; std::getline(trail, line);) {
    EXPECT_NE(line.find("\"serial\":\"004217\""), std::string::npos) << line;
    bool known_old = line.find("\"setting\":\"iv_number\",\"old\":12,") != std::string::npos ||
                     line.find("\"setting\":\"tx_level\",\"old\":128,") != std::string::npos;
    EXPECT_TRUE(known_old) << line;
  }
  if (set.status == 3 && set.err.find("could not be read whole") != std::string::npos) {
    EXPECT_NE(set.err.find("; unreadable: "), std::string::npos) << set.err;
  }
}

// A byte in a thousand hit by the noise, one in a hundred, two in a hundred.
INSTANTIATE_TEST_SUITE_P(seeds, ctl_noise_test,
                         testing::Values(noise_case{"0.001", 1}, noise_case{"0.001", 2}, noise_case{"0.001", 3}, noise_case{"0.004", 1}, noise_case{"0.004", 2}, noise_case{"0.004", 3}, noise_case{"0.004", 4},
                                         noise_case{"0.01", 1}, noise_case{"0.01", 2}, noise_case{"0.01", 3},
                                         noise_case{"0.01", 4}, noise_case{"0.01", 5}, noise_case{"0.01", 6},
                                         noise_case{"0.02", 1}, noise_case{"0.02", 2}, noise_case{"0.02", 3}),
                         [](const testing::TestParamInfo<noise_case>& info) {
                           std::string rate = info.param.garbage;
                           rate.erase(0, 2);  // "0."
                           return "garbage_" + rate + "_seed_" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace test
