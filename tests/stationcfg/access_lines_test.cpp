// SPDX-License-Identifier: GPL-2.0-or-later
// The lines of the number and password commands, byte for byte (LF CR after the numbers, CR
// alone after the passwords), their dialogs on the screen, and what each does without a
// connection.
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

class access_lines_test : public test::command_test {};

const std::string report(sc::cmd_report), apply(sc::cmd_quote_h);

TEST_F(access_lines_test, typed_fields_give_these_lines) {
  struct {
    const char* what;
    void (*handler)();
    std::string typed;
    std::vector<std::string> lines;
    const char* password_after;
  } cases[] = {
      {"ИВ 12", sc::change_iv_number, "12", {"AT\\A12 \n\r", apply, report}, "AT123456\r"},
      {"ИВ left blank", sc::change_iv_number, "", {"AT\\A   \n\r", apply, report}, "AT123456\r"},
      {"ИВ takes digits only", sc::change_iv_number, "1x2-3", {"AT\\A123\n\r", apply, report}, "AT123456\r"},
      {"АОН number 345", sc::change_aon_number, "345", {"AT+E345\n\r", report}, "AT123456\r"},
      {"АОН number 7", sc::change_aon_number, "7", {"AT+E7  \n\r", report}, "AT123456\r"},
      {"new password of three", sc::change_password, "abc", {"AT\\Cabc   abc   \r", report}, "ATabc   \r"},
      {"new password of six", sc::change_password, "Zx9!_q", {"AT\\CZx9!_qZx9!_q\r", report}, "ATZx9!_q\r"},
      {"new password after a blank", sc::change_password, " abc", {}, "AT123456\r"},
      {"password of three", sc::enter_password, "abc", {"ATabc   \r", report}, "ATabc   \r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto peer = connect_scripted(answer_ok);
    sc::unlocked = 1;
    std::memcpy(sc::password_cmd, "AT123456\r", 10);
    type(c.typed);
    type({keys::enter});
    c.handler();
    EXPECT_EQ(lines_of(peer->sent_text()), c.lines);
    EXPECT_STREQ(sc::password_cmd, c.password_after);
  }
}

TEST_F(access_lines_test, each_dialog_in_its_place) {
  struct {
    void (*handler)();
    winkit::rect box;
    std::string_view prompt;
    int field_col;
    bool hidden;
  } cases[] = {
      {sc::enter_password, {10, 25, 15, 50}, t::enter_password, 9, true},
      {sc::change_iv_number, {10, 25, 15, 51}, t::enter_iv_number, 10, false},
      {sc::change_aon_number, {10, 20, 15, 57}, t::enter_aon_number, 14, false},
      {sc::change_password, {10, 25, 15, 55}, t::enter_new_password, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cp(c.prompt));
    restart();
    connect_scripted(answer_ok);
    sc::unlocked = 1;
    auto& film = this->film();
    type("7");
    type({keys::enter});
    c.handler();
    pc::safe_point();
    auto at = test::centred(c.box, 0, c.prompt);
    const auto* f = film.first_showing(at.row, at.col, c.prompt);
    ASSERT_NE(f, nullptr);
    test::expect_window(*f, c.box, true, 0x1B, "dialog");
    const int row = c.box.top + 1 + 2, col = c.box.left + 1 + c.field_col;
    EXPECT_EQ(f->attr(row, col), 0x7F) << "the field at window row 2";
    EXPECT_EQ(f->attr(row, col - 1), 0x1B) << "starts there";
    const auto* typed = film.first_showing(row, col, "7");
    EXPECT_EQ(typed == nullptr, c.hidden);
  }
}

TEST_F(access_lines_test, without_a_connection) {
  struct {
    void (*handler)();
    std::vector<std::string_view> notices;
    int beeps;
  } cases[] = {
      {sc::enter_password, {t::connect_first}, 0},
      {sc::change_iv_number, {t::connect_first}, 0},
      {sc::change_aon_number, {t::connect_first}, 0},
      {sc::change_password, {t::connect_first}, 0},
      // No pre-check of its own: the runner's notices, with their beeps.
      {sc::toggle_aon, {t::connect_first, t::password_first}, 2},
  };
  for (const auto& c : cases) {
    restart();
    auto peer = attach_scripted(test::station_com);
    auto& film = this->film();
    int beeps = pc::beep_count();
    c.handler();
    pc::safe_point();
    EXPECT_TRUE(peer->sent_bytes.empty());
    EXPECT_EQ(pc::beep_count(), beeps + c.beeps);
    for (std::string_view text : c.notices) EXPECT_EQ(test::notice_ms(film, sc::notice_box, text).size(), 1u);
    EXPECT_EQ(test::scripted_keys_left(), 0) << "no dialog read a key";
  }
}

}  // namespace
