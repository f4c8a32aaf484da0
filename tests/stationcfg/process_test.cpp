// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg in a real pty of 80x25: the start screen, the exit question, and the user's
// terminal given back at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string blanks(int n) { return std::string(size_t(n), ' '); }

// Something on the user's screen before, to see it come back.
test::pty_process::options console() {
  return test::with_line_before(test::program_in_pty("stationcfg", "none"), "before the console");
}

TEST(stationcfg_process, draws_the_start_screen_and_leaves_on_alt_x_then_enter) {
  test::pty_process p(console());
  ASSERT_TRUE(p.wait_for_text("< Информация о станции Кирса >")) << p.screen_dump();
  ASSERT_TRUE(p.wait_for_text("Канал 15")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());

  EXPECT_EQ(p.row_text(0), "┌" + repeat("─", 78) + "┐");
  EXPECT_EQ(p.row_text(1), "│  Файл " + blanks(10) + "Соединение" + blanks(5) + "Команды" + blanks(6) + "Тесты" +
                               blanks(8) + "Терминал" + blanks(12) + "│");
  EXPECT_EQ(p.row_text(2), "└" + repeat("─", 78) + "┘");
  EXPECT_EQ(p.row_text(3), "┌" + repeat("─", 24) + "< Информация о станции Кирса >" + repeat("─", 24) + "┐");
  EXPECT_EQ(p.row_text(4), "│" + blanks(78) + "│");
  EXPECT_EQ(p.row_text(5), "│  Модель" + blanks(34) + "Текущий канал" + blanks(23) + "│");
  EXPECT_EQ(p.row_text(6), "│  Соединение" + blanks(30) + "Канал 0" + blanks(29) + "│");
  EXPECT_EQ(p.row_text(20), "│  Код защиты АбСт" + blanks(25) + "Канал 14" + blanks(28) + "│");
  EXPECT_EQ(p.row_text(21), "│  Доступ" + blanks(34) + "Канал 15" + blanks(28) + "│");
  EXPECT_EQ(p.row_text(22), "│  Пароль" + blanks(70) + "│");
  EXPECT_EQ(p.row_text(23), "│" + blanks(78) + "│");
  EXPECT_EQ(p.row_text(24), "└" + repeat("─", 78) + "┘");

  // BIOS colours in a 256-colour terminal: the VGA's values as their nearest 256-colour entries.
  auto bar = p.colour_at(1, 0);
  EXPECT_EQ(bar.bg_index, 19) << "blue (0000AA)";
  EXPECT_EQ(bar.fg_index, 37) << "cyan (00AAAA)";
  auto highlight = p.colour_at(1, 18);
  EXPECT_EQ(highlight.bg_index, 127) << "magenta (AA00AA)";
  EXPECT_EQ(highlight.fg_index, 227) << "yellow (FFFF55)";
  auto title = p.colour_at(3, 25);
  EXPECT_EQ(title.bg_index, 34) << "green (00AA00)";
  EXPECT_EQ(title.fg_index, 231) << "white";

  p.send("\x1bx");  // Alt-X
  ASSERT_TRUE(p.wait_for_text("Хотите окончить работу ?")) << p.screen_dump();
  EXPECT_TRUE(p.wait_for_text("Жми <Y> - Да  <N> - Нет"));
  p.send("n");
  p.pump(300);
  EXPECT_EQ(p.screen_dump().find("Хотите"), std::string::npos) << p.screen_dump();
  p.send("\x1bx");
  ASSERT_TRUE(p.wait_for_text("Хотите окончить работу ?")) << "the hot key works again after N";
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_EQ(p.screen_dump().find("before the console"), 0u) << p.screen_dump();
  EXPECT_EQ(p.screen_dump().find("Кирса"), std::string::npos) << p.screen_dump();
}

// --help and --version print and end the program; any other "--" argument is a usage error.
// None of them starts the console.
TEST(stationcfg_process, long_options_print_and_end_before_the_console_starts) {
  struct option_case {
    const char* arg;
    int status;
    std::string shown;
  };
  const option_case cases[] = {
      {"--help", 0, "Usage: stationcfg"},
      {"--help", 0, "COMn (COM1 to COM4) is a serial device"},
      {"--help", 0, "\"rfc2217:HOST:PORT\" for a network serial server"},
      {"--version", 0, std::string("stationcfg ") + KIRSA_VERSION},
      {"--bogus", 2, "stationcfg: unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    test::pty_process::options o = console();
    o.argv.push_back(c.arg);
    test::pty_process p(o);
    EXPECT_EQ(p.wait_exit(), c.status);
    std::string screen = test::screen_text(p);
    EXPECT_NE(screen.find(c.shown), std::string::npos) << p.screen_dump();
    EXPECT_EQ(screen.find("Кирса >"), std::string::npos) << "the console did not start";
  }
}

}  // namespace
