// stationcfg in a real pty with COM2 on a stationsim pty: "Соединить" finds the station on
// COM2 and shows its report, Alt-X and Y let it go and end the program cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/pty_process.h"

namespace {

std::string blanks(int n) { return std::string(size_t(n), ' '); }

// Lines of the station's log that hold text.
int count_lines_with(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

TEST(stationcfg_connection_process, finds_the_station_on_com2_shows_its_report_and_lets_it_go) {
  const std::string log_path =
      ::testing::TempDir() + "stationcfg_connection_" + std::to_string(::getpid()) + ".log";
  std::remove(log_path.c_str());

  test::pty_process::options so;
  so.argv = {test::bin_path("stationsim"), "--log", log_path, "--pty"};
  test::pty_process station(so);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (station.raw_output().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    station.pump(50);
  std::string path = station.raw_output().substr(0, station.raw_output().find_first_of("\r\n"));
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << station.raw_output();

  test::pty_process::options co;
  co.argv = {test::bin_path("stationcfg")};
  co.env = {{"TERM", "xterm-256color"}, {"COM1", "none"}, {"COM2", path}, {"COM3", "none"}, {"COM4", "none"}};
  test::pty_process console(co);
  ASSERT_TRUE(console.wait_for_text("Канал 15")) << console.screen_dump();
  console.send("\r");  // "Соединение" opens
  console.send("\r");  // "Соединить"
  ASSERT_TRUE(console.wait_for_text("Проверяется COM 2", 15000)) << console.screen_dump();
  ASSERT_TRUE(console.wait_for_text("RS-100", 60000)) << console.screen_dump();

  EXPECT_EQ(console.row_text(5),
            "│  Модель" + blanks(19) + "RS-100" + blanks(9) + "Текущий канал" + blanks(7) + "100" + blanks(13) + "│");
  EXPECT_EQ(console.row_text(6),
            "│  Соединение" + blanks(15) + "ПОИСК" + blanks(10) + "Канал 0" + blanks(13) + "92" + blanks(14) + "│");
  auto value = console.colour_at(5, 28);
  EXPECT_EQ(value.bg_index, 6) << "BIOS cyan background";
  EXPECT_EQ(value.fg_index, 14) << "BIOS light cyan";
  EXPECT_EQ(console.screen_dump().find("Отрабатывается"), std::string::npos) << "the working window closed";

  console.send("\x1bx");  // Alt-X
  ASSERT_TRUE(console.wait_for_text("Хотите окончить работу ?")) << console.screen_dump();
  console.send("y");
  EXPECT_EQ(console.wait_exit(30000), 0) << console.screen_dump();
  EXPECT_FALSE(console.alternate_screen_active());
  EXPECT_EQ(console.screen_dump().find("Кирса"), std::string::npos) << console.screen_dump();
  // The probe, the report after it, and the reset of the leave.
  EXPECT_EQ(count_lines_with(log_path, "ATZ1"), 3);
  std::remove(log_path.c_str());
}

}  // namespace
