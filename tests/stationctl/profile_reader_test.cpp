// SPDX-License-Identifier: GPL-2.0-or-later
// The profile reader: what it takes, and every refusal with its line and reason.
#include <gtest/gtest.h>

#include "stationctl/profile_file.h"
#include "stationctl/profile_reader.h"

namespace stationctl {
namespace {

struct refusal_case {
  const char* what;
  std::string text;
  std::string error;  // after "p:"
};

TEST(profile_reader, refuses_with_line_and_reason) {
  const refusal_case cases[] = {
      {"unknown key", "tx_level = 1\ntx_levle = 2\n", "2: unknown key 'tx_levle'"},
      {"password is never a setting", "password = 123456\n", "1: unknown key 'password'"},
      {"repeated key", "aon = on\n\ntx_level = 1\naon = off\n", "4: repeated key 'aon' (first on line 1)"},
      {"no equals sign", "# c\ntx_level 5\n", "2: expected 'key = value'"},
      {"no key", " = 5\n", "1: expected 'key = value': no key"},
      {"empty value", "tx_level =\n", "1: tx_level takes a number of at most three digits, not ''"},
      {"level over 255", "gain_level = 256\n", "1: gain_level takes 0 to 255"},
      {"four digits", "iv_number = 1000\n", "1: iv_number takes a number of at most three digits, not '1000'"},
      {"sign", "detect_level = -1\n", "1: detect_level takes a number of at most three digits, not '-1'"},
      {"plus sign", "tx_level = +1\n", "1: tx_level takes a number of at most three digits, not '+1'"},
      {"hex", "tx_level = 0x1\n", "1: tx_level takes a number of at most three digits, not '0x1'"},
      {"trailing comment", "tx_level = 1 # low\n", "1: tx_level takes a number of at most three digits, not '1 # low'"},
      {"on off only", "aon = yes\n", "1: aon takes on or off, not 'yes'"},
      {"on off case", "aon = ON\n", "1: aon takes on or off, not 'ON'"},
      {"channel no trunk reaches", "channel_0 = 93\n", "1: channel_0: no trunk command puts channel 93 at position 0"},
      {"channel of another position", "channel_1 = 92\n", "1: channel_1: no trunk command puts channel 92 at position 1"},
      {"channel past the positions", "channel_16 = 0\n", "1: unknown key 'channel_16'"},
      {"NUL byte", std::string("tx_level = 1\0\n", 14), "1: not text"},
      {"control character", "tx_level = 1\x1b\n", "1: not text"},
      {"bare CR inside", "tx_level = 1\rgain_level = 2\n", "1: not text"},
      {"invalid UTF-8", "# \xff\n", "1: not text"},
      {"overlong UTF-8", "# \xc0\xaf\n", "1: not text"},
      {"cut UTF-8", "tx_level = 1\n# \xd0", "2: not text"},
      {"surrogate", "# \xed\xa0\x80\n", "1: not text"},
      // What the reason quotes is shown, never obeyed: a C1 control sequence, an invisible mark.
      {"C1 control in a value", "aon = o\xc2\x9b" "2Jn\n", "1: aon takes on or off, not 'o\\xC2\\x9B2Jn'"},
      {"byte order mark inside", "aon = on\n\xef\xbb\xbftx_level = 1\n", "2: unknown key '\\xEF\\xBB\\xBFtx_level'"},
      {"byte order mark at the start is skipped", "\xef\xbb\xbftx_levle = 1\n", "1: unknown key 'tx_levle'"},
  };
  for (const auto& c : cases) {
    profile p;
    std::string error;
    EXPECT_FALSE(read_profile(c.text, "p", p, error)) << c.what;
    EXPECT_EQ(error, "p:" + c.error) << c.what;
    for (const auto& v : p.values) EXPECT_FALSE(v.has_value()) << c.what << ": a refused profile holds nothing";
  }
}

TEST(profile_reader, refuses_a_file_too_large_to_be_a_profile) {
  profile p;
  std::string error;
  EXPECT_FALSE(read_profile(std::string(profile_size_max + 1, '#'), "big", p, error));
  EXPECT_EQ(error, "big:1: larger than 65536 bytes: not a profile");
}

TEST(profile_reader, takes_comments_blanks_cr_lf_and_the_edges_of_every_range) {
  const std::string text =
      "# Станция 1\r\n"
      "\r\n"
      "  iv_number=000\r\n"
      "aon\t=\toff\n"
      "channel_0 = 92\n"     // trunk 1, position 0
      "channel_15 = 512\n"   // trunk 22 from position 15: the highest channel a trunk run puts
      "channel_7 = 0\n"
      "aon_number = 999\n"
      "tx_level = 255\n"
      "detect_level = 0\n"
      "gain_level = 07";
  profile p;
  std::string error;
  ASSERT_TRUE(read_profile(text, "p", p, error)) << error;
  EXPECT_EQ(p.values[iv_number_setting], 0);
  EXPECT_EQ(p.values[aon_setting], 0);
  EXPECT_EQ(p.values[first_channel_setting], 92);
  EXPECT_EQ(p.values[first_channel_setting + 15], 512);
  EXPECT_EQ(p.values[first_channel_setting + 7], 0);
  EXPECT_FALSE(p.values[first_channel_setting + 1].has_value());
  EXPECT_EQ(p.values[aon_number_setting], 999);
  EXPECT_EQ(p.values[tx_level_setting], 255);
  EXPECT_EQ(p.values[detect_level_setting], 0);
  EXPECT_EQ(p.values[gain_level_setting], 7);
}

// Every channel the trunk dialogs can put at a position is taken there, and nothing else.
TEST(profile_reader, channel_range_is_what_the_trunk_commands_put) {
  EXPECT_EQ(range_error(first_channel_setting + 0, 108), "");   // trunk 2, whole
  EXPECT_EQ(range_error(first_channel_setting + 8, 124), "");   // trunk 1 from position 8: 92 + 16 + 16
  EXPECT_NE(range_error(first_channel_setting + 8, 108), "");   // position 8 is never the first of a run of 8 from 0
  EXPECT_EQ(range_error(first_channel_setting + 15, 0), "");
  EXPECT_NE(range_error(first_channel_setting + 15, 514), "");
}

TEST(profile_writer, what_save_writes_reads_back_the_same) {
  profile p;
  p.values[iv_number_setting] = 345;
  p.values[aon_setting] = 1;
  for (int k = 0; k < channel_count; ++k) p.values[size_t(first_channel_setting + k)] = k < 8 ? 108 + 2 * k : 0;
  p.values[tx_level_setting] = 200;
  p.values[detect_level_setting] = 0;
  p.values[gain_level_setting] = 255;
  std::string text = profile_text(p, {"RS-100", "004217", "COM1 (sim)", 1797933600});
  EXPECT_EQ(text.substr(0, text.find("iv_number")),
            "# Station profile written by stationctl save\n# model: RS-100\n# serial number: 004217\n"
            "# port: COM1 (sim)\n# time: 2026-12-22T10:00:00Z\n");
  profile back;
  std::string error;
  ASSERT_TRUE(read_profile(text, "p", back, error)) << error;
  EXPECT_EQ(back.values, p.values);
}

}  // namespace
}  // namespace stationctl
