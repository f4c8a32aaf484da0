// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg against the stationsim program over a pty, as a user works through the access and
// number commands. Each journey connects first; the parameter window is checked whole, at its
// cells, after every step.
#include <gtest/gtest.h>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;
using notice_set = std::set<std::string>;

// Connect, unlock, АОН on, a new ИВ number, a new АОН number, disconnect, leave.
TEST(console_journey, unlock_then_aon_the_iv_number_and_the_aon_number) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  for (int row = 0; row < param_rows; ++row) EXPECT_EQ(c.value(row), "") << param_label(row);

  // Соединить: the station's report, each value at its cells in the window's value colours.
  ASSERT_TRUE(c.connect());
  report want = station_defaults();
  EXPECT_TRUE(c.shows(want));
  // The VGA's colours as 256-colour entries: the console's terminal is an xterm-256color.
  EXPECT_EQ(c.pty().colour_at(5, 28).bg_index, 37) << "values on cyan (00AAAA)";
  EXPECT_EQ(c.pty().colour_at(5, 28).fg_index, 87) << "in light cyan (55FFFF)";
  EXPECT_EQ(cells(c.pty(), 5, 3, 6), "Модель");
  EXPECT_EQ(cells(c.pty(), 21, 43, 8), "Канал 15");

  // Ввести пароль: the report after it says the station is open.
  ASSERT_TRUE(c.unlock("123456"));
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.pty().screen_dump().find("123456"), std::string::npos) << "the password never shows";

  // Вкл/Выкл АОН: on, stored, the station restarted and unlocked again.
  ASSERT_TRUE(c.command("АОН on", menu::toggle_aon, "", "", restart_list_ms));
  want[aon] = "ON";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(sim.count("AT&Y1"), 1);

  // Изменить ИВ: the Номер ИВ row.
  ASSERT_TRUE(c.command("the ИВ number", menu::change_iv, "Введите номер ИВ", "77\r", list_ms));
  want[iv_number] = "77";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(sim.count("AT\\A77 "), 1) << "the field's blank goes with the digits";

  // Изменить Номер АОНа: the window has no row for it; the station has it, the report is fresh.
  ASSERT_TRUE(c.command("the АОН number", menu::change_aon_number, "Введите новый номер АОНа", "678\r", list_ms));
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(sim.count("AT+E678"), 1);
  EXPECT_EQ(c.notices(), notice_set{});

  // Разъединить: the station's report after its restart: locked, АОН on as stored, the ИВ number
  // as applied but not stored.
  ASSERT_TRUE(c.command("disconnecting", menu::disconnect, "", "", connect_ms));
  want[password] = "LOCKED";
  want[iv_number] = "12";
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), notice_set{});

  // Alt-X, Enter with nothing connected: nothing more goes to the station.
  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
  // Two for the connection (the probe, then the report), one for the АОН switch, two for the
  // disconnection.
  EXPECT_EQ(sim.count("ATZ1     "), 2 + 1 + 2);
}

// Connect, unlock, a new password, АОН on (the restarted station is unlocked with the new
// password), disconnect, connect again: the old password is refused and the new one taken;
// leave while connected.
TEST(console_journey, a_new_password_unlocks_after_a_restart_and_a_new_connection) {
  station sim;
  ASSERT_FALSE(sim.pty_path().empty()) << "stationsim did not start";
  console c(sim.pty_path());
  ASSERT_TRUE(c.wait_text(faults::console_ready));
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.unlock("123456"));
  report want = station_defaults();
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));

  ASSERT_TRUE(c.command("the new password", menu::change_password, "Введите новый пароль", "654321\r", list_ms));
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.pty().screen_dump().find("654321"), std::string::npos) << "the password never shows";
  ASSERT_TRUE(c.command("АОН on", menu::toggle_aon, "", "", restart_list_ms));
  want[aon] = "ON";
  EXPECT_TRUE(c.shows(want)) << "open again after the restart: the new password was taken";
  EXPECT_EQ(c.notices(), notice_set{});

  ASSERT_TRUE(c.command("disconnecting", menu::disconnect, "", "", connect_ms));
  want[password] = "LOCKED";
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.connect());
  EXPECT_TRUE(c.shows(want));
  EXPECT_EQ(c.notices(), notice_set{});

  ASSERT_TRUE(c.unlock("123456"));
  EXPECT_EQ(c.notices(), notice_set{"Неверный пароль"});
  EXPECT_TRUE(c.shows(want));
  ASSERT_TRUE(c.unlock("654321"));
  EXPECT_EQ(c.notices(), notice_set{});
  want[password] = "ОТКРЫТ";
  EXPECT_TRUE(c.shows(want));

  // Alt-X, Enter while connected: the station is reset once more and let go.
  EXPECT_EQ(c.leave(), 0) << c.pty().screen_dump();
  faults::expect_terminal_back(c.pty());
  EXPECT_EQ(sim.count("ATZ1     "), 2 + 1 + 2 + 2 + 1);
  EXPECT_EQ(sim.count("AT&Y1"), 1);
}

}  // namespace
