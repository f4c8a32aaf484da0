// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl on a noisy line as a program: the simulated station's bytes hit by random noise
// (sim:garbage=RATE,seed=N), on the real clock. Whatever the noise does, nothing is saved or
// sent from a report that did not come whole, and a run that cannot read one says so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <sstream>

#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_process.h"
#include "tests/support/process_helpers.h"

namespace test {
namespace {

constexpr int run_ms = 240000;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(stationctl_noise, six_noisy_lines_never_give_a_garbled_profile_or_changes_from_one) {
  scratch_dir dir("stationctl-noise");
  ctl_process quiet({"--line", "sim", "save", dir.file("clean.profile")});
  std::vector<std::unique_ptr<ctl_process>> saves, sets;
  for (int seed = 1; seed <= 6; ++seed) {
    std::string n = std::to_string(seed);
    saves.push_back(std::make_unique<ctl_process>(
        std::vector<std::string>{"--line", "sim:garbage=0.01,seed=" + n, "save", dir.file(n + ".profile")}));
    sets.push_back(std::make_unique<ctl_process>(
        std::vector<std::string>{"--line", "sim:garbage=0.02,seed=" + n, "--audit", dir.file(n + ".audit"), "--json",
                                 "set", "iv_number=345", "tx_level=200"},
        std::map<std::string, std::string>{{"STATION_PASSWORD", "123456"}}));
  }
  ASSERT_EQ(quiet.finish(run_ms), 0) << quiet.err();
  const std::string clean = settings_part(file_text(dir.file("clean.profile")));
  for (int seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ctl_process& save = *saves[size_t(seed - 1)];
    std::string saved = dir.file(std::to_string(seed) + ".profile");
    int status = save.finish(run_ms);
    if (status == 0) {
      EXPECT_EQ(settings_part(file_text(saved)), clean);
      EXPECT_NE(file_text(saved).find("\n# serial number: 004217\n"), std::string::npos) << file_text(saved);
    } else {
      EXPECT_TRUE(status == 2 || status == 3) << status << " " << save.err();
      EXPECT_FALSE(exists(saved));
      if (status == 3) {
        EXPECT_EQ(save.last_err_line().rfind("stationctl: the station's report could not be read whole", 0), 0u)
            << save.err();
        EXPECT_NE(save.last_err_line().find("; unreadable: "), std::string::npos) << save.err();
      }
    }

    ctl_process& set = *sets[size_t(seed - 1)];
    status = set.finish(run_ms);
    std::istringstream trail(file_text(dir.file(std::to_string(seed) + ".audit")));
    for (std::string line; std::getline(trail, line);) {
      EXPECT_NE(line.find("\"serial\":\"004217\""), std::string::npos) << line;
      EXPECT_TRUE(line.find("\"setting\":\"iv_number\",\"old\":12,") != std::string::npos ||
                  line.find("\"setting\":\"tx_level\",\"old\":128,") != std::string::npos)
          << line;
    }
    if (status == 0) {
      EXPECT_EQ(set.out(), "{\"schema\":1,\"status\":0,\"changed\":[\"iv_number\",\"tx_level\"],\"sent\":[],\"failed\":[]}\n");
    }
  }
}

}  // namespace
}  // namespace test
