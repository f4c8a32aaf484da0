// stationctl report on the console's machine: the station's report as people and scripts get it.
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

TEST_F(ctl_test, report_for_scripts_is_one_object_keyed_by_the_stations_keywords) {
  attach_station(1);
  use_station(1);
  result r = run({"report", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"model\":\"RS-100\",\"conection\":\"ПОИСК\",\"mode\":\"БАЗА\",\"aon\":\"ВЫКЛЮЧ\",\"sender\":\"ON\","
            "\"synthesizes_r_s\":[\"1450\",\"1620\"],\"freq_marker\":\"2100\",\"freq_disconnect\":\"425\","
            "\"freq_occupy\":\"1750\",\"level_transmit\":\"128\",\"level_detect\":\"64\",\"level_gain\":\"100\","
            "\"phone_number\":\"12\",\"serial_number\":\"004217\",\"start_up_locked_code\":\"0000\","
            "\"access\":\"ДОСТУПЕН\",\"password\":\"LOCKED\",\"current_chanel\":\"100\","
            "\"available_channels\":[\"92\",\"94\",\"96\",\"98\",\"100\",\"102\",\"104\",\"106\",\"0\",\"0\",\"0\","
            "\"0\",\"0\",\"0\",\"0\",\"0\"]}\n");
}

}  // namespace
}  // namespace test
