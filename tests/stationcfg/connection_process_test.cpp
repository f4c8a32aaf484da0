// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg in a real pty with COM2 on a stationsim pty: "Соединить" finds the station on
// COM2 and shows its report; Alt-X and Y let it go and end the program cleanly, and so does a
// SIGTERM while connected.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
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

std::string temp_path(const std::string& what) {
  return ::testing::TempDir() + "stationcfg_connection_" + what + "_" + std::to_string(::getpid());
}

// stationsim on a new pty, logging the command lines it receives, and stationcfg with COM2 on it.
class connection_process : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(log_path.c_str());
    std::remove(trace_path.c_str());
    station = std::make_unique<test::station_process>(std::vector<std::string>{"--log", log_path});
    ASSERT_EQ(station->pty_path().rfind("/dev/", 0), 0u) << station->pty_path();

    test::pty_process::options co = test::program_in_pty("stationcfg", "none");
    co.env["COM2"] = station->pty_path();
    co.env["PC_TRACE"] = trace_path;
    console = std::make_unique<test::pty_process>(co);
  }
  void TearDown() override {
    std::remove(log_path.c_str());
    std::remove(trace_path.c_str());
  }
  // "Соединение" is highlighted at start and "Соединить" first in its pull-down.
  void connect() {
    ASSERT_TRUE(console->wait_for_text("Канал 15")) << console->screen_dump();
    console->send("\r");
    console->send("\r");
    ASSERT_TRUE(console->wait_for_text("Проверяется COM 2", 15000)) << console->screen_dump();
    ASSERT_TRUE(console->wait_for_text("RS-100", 60000)) << console->screen_dump();
  }
  // The port trace's lines from the last one that starts with `from` on, without the times.
  std::vector<std::string> trace_from(const std::string& from) {
    std::ifstream in(trace_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      std::string text = line.substr(line.find(' ') + 1);
      if (text.rfind(from, 0) == 0) lines.clear();
      lines.push_back(text);
    }
    return lines;
  }

  const std::string log_path = temp_path("station.log");
  const std::string trace_path = temp_path("port.trace");
  std::unique_ptr<test::station_process> station;
  std::unique_ptr<test::pty_process> console;
};

TEST_F(connection_process, finds_the_station_on_com2_shows_its_report_and_lets_it_go) {
  connect();
  EXPECT_EQ(console->row_text(5),
            "│  Модель" + blanks(19) + "RS-100" + blanks(9) + "Текущий канал" + blanks(7) + "100" + blanks(13) + "│");
  EXPECT_EQ(console->row_text(6),
            "│  Соединение" + blanks(15) + "ПОИСК" + blanks(10) + "Канал 0" + blanks(13) + "92" + blanks(14) + "│");
  auto value = console->colour_at(5, 28);
  EXPECT_EQ(value.bg_index, 37) << "BIOS cyan background: the VGA's 00AAAA in 256 colours";
  EXPECT_EQ(value.fg_index, 87) << "BIOS light cyan: 55FFFF";
  EXPECT_EQ(console->screen_dump().find("Отрабатывается"), std::string::npos) << "the working window closed";

  console->send("\x1bx");  // Alt-X
  ASSERT_TRUE(console->wait_for_text("Хотите окончить работу ?")) << console->screen_dump();
  console->send("y");
  EXPECT_EQ(console->wait_exit(30000), 0) << console->screen_dump();
  EXPECT_FALSE(console->alternate_screen_active());
  EXPECT_EQ(console->screen_dump().find("Кирса"), std::string::npos) << console->screen_dump();
  // The probe, the report after it, and the reset of the leave.
  EXPECT_EQ(count_lines_with(log_path, "ATZ1"), 3);
}

TEST_F(connection_process, a_sigterm_while_connected_lets_the_line_go) {
  connect();
  ::kill(console->pid(), SIGTERM);
  EXPECT_EQ(console->wait_exit(10000), 128 + SIGTERM);
  EXPECT_FALSE(console->alternate_screen_active());
  // DTR and RTS down, the UART silenced, IRQ 3 masked, the vector put back.
  auto lines = trace_from("out 2fc 8");
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "out 2fc 8");
  EXPECT_EQ(lines[1], "out 2f9 0");
  EXPECT_EQ(lines[2], "out 2fa 0");
  EXPECT_EQ(lines[3], "out 2fc 0");
  EXPECT_EQ(lines[4].rfind("in 21 ", 0), 0u);
  EXPECT_EQ(lines[5].rfind("out 21 ", 0), 0u);
  EXPECT_EQ(lines[6], "setvec b");
  EXPECT_EQ(count_lines_with(log_path, "ATZ1"), 2) << "nothing sent on the way out";
}

}  // namespace
