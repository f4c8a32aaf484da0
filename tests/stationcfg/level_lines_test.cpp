// SPDX-License-Identifier: GPL-2.0-or-later
// The level commands: the field's three characters as they stand in the level line, the list
// of three, the refusal of 256 and more with its wait, and the dialogs.
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "tests/stationcfg/runner_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
using test::lines_of;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;
namespace keys = winkit::keys;

class level_test : public test::command_test {};

constexpr winkit::rect level_box{10, 20, 15, 55};

TEST_F(level_test, the_field_goes_out_as_it_stands) {
  struct {
    void (*handler)();
    std::string typed;
    std::string line;
  } cases[] = {
      {sc::change_tx_level, "12", "ATS25=12 \n\r"},
      {sc::change_tx_level, "  7", "ATS25=  7\n\r"},
      {sc::change_tx_level, "5 1", "ATS25=5 1\n\r"},  // read as 5
      {sc::change_tx_level, "", "ATS25=   \n\r"},     // read as 0
      {sc::change_tx_level, "255", "ATS25=255\n\r"},
      {sc::change_tx_level, "0", "ATS25=0  \n\r"},
      {sc::change_tx_level, "1a2", "ATS25=12 \n\r"},  // digits and blanks only
      {sc::change_detect_level, "12", "AT%U12 \n\r"},
      {sc::change_detect_level, "255", "AT%U255\n\r"},
      {sc::change_gain_level, "12", "AT%N12 \n\r"},
      {sc::change_gain_level, " 99", "AT%N 99\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    type(c.typed);
    type({keys::enter});
    c.handler();
    EXPECT_EQ(lines_of(peer->sent_text()), (std::vector<std::string>{c.line, sc::cmd_store, sc::cmd_report}));
  }
}

TEST_F(level_test, values_of_256_and_more_are_refused) {
  struct {
    void (*handler)();
    std::string typed;
    int64_t min_ms, max_ms;
  } cases[] = {
      {sc::change_tx_level, "256", 600, 660},
      {sc::change_tx_level, "999", 600, 660},
      {sc::change_detect_level, "256", 600, 660},
      {sc::change_detect_level, "999", 600, 660},
      // wait_seconds(1): at least the 990 ms of one pause, at most two seconds.
      {sc::change_gain_level, "256", 950, 2000},
      {sc::change_gain_level, "999", 950, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    auto& film = this->film();
    int beeps = pc::beep_count();
    type(c.typed);
    type({keys::enter});
    c.handler();
    pc::safe_point();
    EXPECT_TRUE(peer->sent_bytes.empty());
    auto shown = test::notice_ms(film, sc::notice_box, t::bad_parameters);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0], c.min_ms);
    EXPECT_LE(shown[0], c.max_ms);
    EXPECT_EQ(pc::beep_count(), beeps);
  }
}

TEST_F(level_test, the_dialogs) {
  struct {
    void (*handler)();
    std::string_view prompt;
  } cases[] = {
      {sc::change_tx_level, t::enter_tx_level},
      {sc::change_detect_level, t::enter_detect_level},
      {sc::change_gain_level, t::enter_gain_level},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cp(c.prompt));
    restart();
    connect_scripted(answer_ok);
    sc::unlocked = 1;
    auto& film = this->film();
    type("42");
    type({keys::enter});
    c.handler();
    pc::safe_point();
    auto at = test::centred(level_box, 0, c.prompt);
    const auto* f = film.first_showing(at.row, at.col, c.prompt);
    ASSERT_NE(f, nullptr);
    test::expect_window(*f, level_box, true, 0x1B, "dialog");
    EXPECT_EQ(f->attr(at.row, at.col), 0x1F);
    // The field: window row 2, column 15, three cells.
    const int row = level_box.top + 1 + 2, col = level_box.left + 1 + 15;
    EXPECT_EQ(f->attr(row, col + 2), 0x7F);
    EXPECT_EQ(f->attr(row, col + 3), 0x1B);
    EXPECT_NE(film.first_showing(row, col, "42"), nullptr);
  }
}

TEST_F(level_test, the_station_reports_its_new_levels) {
  connect_station();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_EQ(sc::unlocked, 1);
  struct {
    void (*handler)();
    std::string typed;
    int row;
    const char* shown;
  } cases[] = {
      {sc::change_tx_level, "77", 10, "77"},
      {sc::change_detect_level, "  5", 11, "5"},
      {sc::change_gain_level, "200", 12, "200"},
  };
  for (const auto& c : cases) {
    type(c.typed);
    type({keys::enter});
    c.handler();
    EXPECT_STREQ(sc::param_table[c.row], c.shown);
    // The parameter window: window row = table row + 1, value column 27.
    EXPECT_EQ(pc::screen_text(3 + 1 + c.row + 1, 28, int(std::strlen(c.shown))), c.shown);
  }
}

TEST_F(level_test, without_a_connection_only_the_notice) {
  for (auto handler : {sc::change_tx_level, sc::change_detect_level, sc::change_gain_level}) {
    restart();
    auto peer = attach_scripted(test::station_com);
    auto& film = this->film();
    type("12");
    type({keys::enter});
    handler();
    pc::safe_point();
    EXPECT_TRUE(peer->sent_bytes.empty());
    EXPECT_EQ(test::notice_ms(film, sc::notice_box, t::connect_first).size(), 1u);
    EXPECT_EQ(test::scripted_keys_left(), 3) << "no dialog";
  }
}

}  // namespace
