// SPDX-License-Identifier: GPL-2.0-or-later
// The station's options: what each sets, and the clear errors for everything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cp866.h"
#include "stationsim/options.h"

namespace {

using stationsim::apply_option_list;
using stationsim::station_config;

TEST(station_options, a_list_sets_each_field) {
  station_config c;
  std::string error;
  ASSERT_TRUE(apply_option_list(c,
                                "password=Пароль,baud=9600,format=7e2,echo-delay=50,restart-ms=200,guard-ms=300,"
                                "no-echo,wrong-echo=4,silence-after=3,burst-pause=20,burst-size=8,garbage=0.25,"
                                "seed=99",
                                error))
      << error;
  EXPECT_EQ(c.password, std::string(pc::cp866("Пароль").view()));
  EXPECT_EQ(c.format, (pc::line_format{9600, 7, 'E', 2}));
  EXPECT_EQ(c.echo_delay_ms, 50);
  EXPECT_EQ(c.restart_ms, 200);
  EXPECT_EQ(c.guard_ms, 300);
  EXPECT_TRUE(c.fault.no_echo);
  EXPECT_EQ(c.fault.wrong_echo_every, 4);
  EXPECT_EQ(c.fault.silence_after, 3);
  EXPECT_EQ(c.fault.burst_pause_ms, 20);
  EXPECT_EQ(c.fault.burst_size, 8);
  EXPECT_EQ(c.fault.garbage_ppm, 250000u);
  EXPECT_EQ(c.fault.seed, 99u);
}

TEST(station_options, defaults_and_an_empty_list) {
  station_config c;
  std::string error;
  EXPECT_TRUE(apply_option_list(c, "", error));
  EXPECT_EQ(c.password, "123456");
  EXPECT_EQ(c.format, (pc::line_format{4800, 8, 'N', 1}));
  EXPECT_EQ(c.echo_delay_ms, 5);
  EXPECT_EQ(c.restart_ms, 1000);
}

TEST(station_options, short_password_is_filled_with_blanks) {
  station_config c;
  std::string error;
  ASSERT_TRUE(apply_option_list(c, "password=abc", error)) << error;
  EXPECT_EQ(c.password, "abc   ");
}

TEST(station_options, garbage_rates) {
  for (auto [text, ppm] : {std::pair{"0", 0u}, {"1", 1000000u}, {"0.5", 500000u}, {"0.000001", 1u}, {"1.0", 1000000u}}) {
    station_config c;
    std::string error;
    ASSERT_TRUE(apply_option_list(c, std::string("garbage=") + text, error)) << text << ": " << error;
    EXPECT_EQ(c.fault.garbage_ppm, ppm) << text;
  }
}

TEST(station_options, errors_name_the_key_and_never_show_the_password) {
  struct c {
    std::string list;
    std::string says;
  };
  const std::vector<c> cases = {
      {"bogus=1", "unknown option 'bogus'"},
      {"echo-delay=abc", "echo-delay"},
      {"echo-delay=", "echo-delay"},
      {"echo-delay", "needs a value"},
      {"echo-delay=-5", "echo-delay"},
      {"restart-ms=600001", "restart-ms"},
      {"no-echo=1", "takes no value"},
      {"baud=0", "baud"},
      {"baud=49", "baud"},
      {"baud=12x", "baud"},
      {"format=9N1", "format"},
      {"format=8X1", "format"},
      {"format=8N3", "format"},
      {"garbage=2", "garbage"},
      {"garbage=0.1234567", "garbage"},
      {"garbage=.5", "garbage"},
      {"garbage=1.", "garbage"},
      {"wrong-echo=0", "wrong-echo"},
      {"silence-after=x", "silence-after"},
      {"burst-size=0", "burst-size"},
      {"seed=-1", "seed"},
      {"password=", "1 to 6"},
      {"password=secret7", "1 to 6"},
      {"password= abcde", "blank"},
      {"password=ab\tcd", "password"},
      {"password=日本", "code page 866"},
      {"echo-delay=5,,no-echo", "empty item"},
      {",", "empty item"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    station_config c;
    std::string error;
    EXPECT_FALSE(apply_option_list(c, k.list, error));
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
    EXPECT_EQ(error.find("secret7"), std::string::npos);
  }
}

TEST(station_options, help_lists_every_option) {
  std::string help = stationsim::options_help();
  for (const char* key : {"--password", "--baud", "--format", "--echo-delay", "--restart-ms", "--guard-ms",
                          "--no-echo", "--wrong-echo", "--silence-after", "--burst-pause", "--burst-size",
                          "--garbage", "--seed"})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

}  // namespace
