// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl report on the console's machine: the station's report as people and scripts get it.
#include <sstream>

#include "tests/stationctl/ctl_fixture.h"

namespace test {
namespace {

TEST_F(ctl_test, report_for_people_has_every_parameter_with_the_consoles_labels_aligned) {
  attach_station(1);
  use_station(1);
  result r = run({"report"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[0], "Модель              RS-100");
  EXPECT_EQ(lines[3], "АОН                 ВЫКЛЮЧ");
  EXPECT_EQ(lines[10], "Уровень передачи    128");
  EXPECT_EQ(lines[13], "Номер ИВ            12");
  EXPECT_EQ(lines[14], "Серийный номер      004217");
  EXPECT_EQ(lines[19], "Канал 0             92");
  EXPECT_EQ(lines[34], "Канал 15            0");
}

TEST_F(ctl_test, report_for_scripts_is_one_object_of_the_schema_agreeing_with_a_saved_profile) {
  attach_station(1);
  use_station(1);
  ASSERT_EQ(run({"set", "aon=on", "channel_8=124", "tx_level=7"}).status, 0);
  result r = run({"report", "--json"});  // checked against the schema by run
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"schema\":1,\"model\":\"RS-100\",\"connection\":\"searching\",\"mode\":\"base\",\"aon\":\"on\","
            "\"sender\":\"on\",\"rx_synthesizer\":1450,\"tx_synthesizer\":1620,\"marker_frequency\":2100,"
            "\"disconnect_frequency\":425,\"occupy_frequency\":1750,\"tx_level\":7,\"detect_level\":64,"
            "\"gain_level\":100,\"iv_number\":12,\"serial_number\":\"004217\",\"lock_code\":\"0000\","
            "\"access\":\"enable\",\"password\":\"locked\",\"current_channel\":100,\"channel_0\":92,"
            "\"channel_1\":94,\"channel_2\":96,\"channel_3\":98,\"channel_4\":100,\"channel_5\":102,"
            "\"channel_6\":104,\"channel_7\":106,\"channel_8\":124,\"channel_9\":0,\"channel_10\":0,"
            "\"channel_11\":0,\"channel_12\":0,\"channel_13\":0,\"channel_14\":0,\"channel_15\":0}\n");
  // Every setting the profile holds has the profile's key and value in the report.
  std::string profile = dir->file("p.profile");
  ASSERT_EQ(run({"save", profile}).status, 0);
  std::istringstream lines(file_text(profile));
  int settings = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find(" = ");
    ASSERT_NE(eq, std::string::npos) << line;
    std::string key = line.substr(0, eq), value = line.substr(eq + 3);
    if (value == "on" || value == "off") value = "\"" + value + "\"";
    std::string pair = "\"" + key + "\":" + value;
    size_t at = r.out.find(pair);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(std::string(",}").find(r.out[at + pair.size()]), std::string::npos) << line;
    ++settings;
  }
  EXPECT_EQ(settings, 21);
}

}  // namespace
}  // namespace test
