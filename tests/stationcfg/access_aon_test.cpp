// SPDX-License-Identifier: GPL-2.0-or-later
// toggle_aon: the АОН row decides the switch, then store, reset, the password and the report;
// against the simulated station the АОН row changes and the restarted station is unlocked again,
// with the new password after a password change.
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "tests/stationcfg/runner_fixture.h"

namespace {

using test::cp;
using test::lines_of;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;
namespace keys = winkit::keys;

class aon_test : public test::command_test {
 protected:
  void enter(const std::string& typed, void (*handler)()) {
    type(typed);
    type({keys::enter});
    handler();
  }
};

// "АОН": window row 4 of the parameter window, value column 27.
constexpr int aon_row = 8, aon_col = 28;
const std::string off_word = cp(pc::cp866("ВЫКЛЮЧ"));
const std::string open_word = cp(pc::cp866("ОТКРЫТ"));

TEST_F(aon_test, the_aon_row_decides_which_way_it_switches) {
  struct {
    std::string row;
    const char* first;
  } cases[] = {
      {cp(pc::cp866("ВЫКЛЮЧ")), sc::cmd_aon_on},
      {cp(pc::cp866("НЕДОСТУПЕН")), sc::cmd_aon_on},
      {cp(pc::cp866("СТАЛ ВЫКЛ")), sc::cmd_aon_on},
      {"ON", sc::cmd_aon_off},
      {cp(pc::cp866("ВКЛЮЧ")), sc::cmd_aon_off},
      {cp(pc::cp866("ВЫК")), sc::cmd_aon_off},
      {"", sc::cmd_aon_off},
  };
  const std::string password = "AT123456\r";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    std::memcpy(sc::password_cmd, password.c_str(), password.size() + 1);
    set_row(3, c.row);
    sc::toggle_aon();
    EXPECT_EQ(lines_of(peer->sent_text()),
              (std::vector<std::string>{c.first, sc::cmd_store, sc::cmd_reset, password, sc::cmd_report}));
  }
}

TEST_F(aon_test, the_station_switches_and_is_unlocked_again_after_its_restart) {
  auto log = connect_station();
  enter("123456", sc::enter_password);
  ASSERT_EQ(sc::unlocked, 1);
  ASSERT_EQ(std::string(sc::param_table[3]), off_word);
  size_t before = log->text().size();

  sc::toggle_aon();
  EXPECT_EQ(lines_of(log->text().substr(before)),
            (std::vector<std::string>{sc::cmd_aon_on, sc::cmd_store, sc::cmd_reset, "AT123456\r", sc::cmd_report}));
  EXPECT_STREQ(sc::param_table[3], "ON");
  EXPECT_EQ(pc::screen_text(aon_row, aon_col, 6), "ON    ");
  EXPECT_EQ(std::string(sc::param_table[17]), open_word) << "the restarted station took the password";
  EXPECT_EQ(sc::unlocked, 1);

  sc::toggle_aon();
  EXPECT_EQ(std::string(sc::param_table[3]), off_word);
  EXPECT_EQ(pc::screen_text(aon_row, aon_col, 6), off_word);
}

TEST_F(aon_test, after_a_password_change_the_new_password_unlocks_the_restarted_station) {
  auto log = attach_station(test::station_com);
  sc::find_station();
  ASSERT_EQ(sc::link_up, 1);
  enter("123456", sc::enter_password);
  ASSERT_EQ(sc::unlocked, 1);

  size_t before = log->text().size();
  enter("654321", sc::change_password);
  EXPECT_EQ(log->text().substr(before), std::string("AT\\C654321654321\r") + sc::cmd_report);
  EXPECT_STREQ(sc::password_cmd, "AT654321\r");

  before = log->text().size();
  sc::toggle_aon();
  std::vector<std::string> lines = lines_of(log->text().substr(before));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "AT654321\r");
  EXPECT_STREQ(sc::param_table[3], "ON");
  EXPECT_EQ(std::string(sc::param_table[17]), open_word);
}

TEST_F(aon_test, a_failed_password_change_keeps_the_old_password) {
  auto peer = connect_scripted([](const std::string& line) {
    return line.starts_with(sc::cmd_password_prefix) ? std::string("\r\nERROR\r\n") : answer_ok(line);
  });
  sc::unlocked = 1;
  std::memcpy(sc::password_cmd, "AT123456\r", 10);
  enter("654321", sc::change_password);
  EXPECT_EQ(lines_of(peer->sent_text()), std::vector<std::string>{"AT\\C654321654321\r"});
  EXPECT_STREQ(sc::password_cmd, "AT123456\r");
}

}  // namespace
