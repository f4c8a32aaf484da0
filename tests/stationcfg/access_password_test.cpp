// SPDX-License-Identifier: GPL-2.0-or-later
// enter_password against the simulated station: "Ok" unlocks and shows the report, "ERROR"
// says the station is already unlocked, anything else is a wrong password; a blank first
// character backs out; short passwords go out padded; the password never shows; and the way out
// when the station does not take the line.
#include <memory>
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "tests/stationcfg/runner_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
using test::us_per_ms;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;
namespace keys = winkit::keys;

class password_test : public test::command_test {};

constexpr winkit::rect password_box{10, 25, 15, 50};
// The password field: window row 2, column 9.
constexpr int field_row = 13, field_col = 35;
// "Модель" and "Пароль" values in the parameter window.
constexpr int model_row = 5, model_col = 28;
const std::string report(sc::cmd_report);
const std::string open_word = cp(pc::cp866("ОТКРЫТ"));

bool password_cmd_clear() {
  for (char c : sc::password_cmd)
    if (c != 0) return false;
  return true;
}

TEST_F(password_test, a_password_the_station_takes_unlocks_it_and_shows_its_report) {
  struct {
    const char* options;
    std::string typed;
    std::string line;
  } cases[] = {
      {"", "123456", "AT123456\r"},
      {"password=abc", "abc", "ATabc   \r"},  // padded with blanks to six
      {"password=ключ12", cp(pc::cp866("ключ12")), "AT" + cp(pc::cp866("ключ12")) + "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    restart();
    auto log = connect_station(c.options);
    auto& film = this->film();
    type(c.typed);
    type({keys::enter});
    sc::enter_password();
    pc::safe_point();

    EXPECT_EQ(sc::unlocked, 1);
    EXPECT_EQ(log->text(), c.line + report);
    EXPECT_STREQ(sc::password_cmd, c.line.c_str());
    EXPECT_EQ(std::string(sc::param_table[17]), open_word) << "the station's report after the unlock";
    EXPECT_EQ(pc::screen_text(model_row, model_col, 6), "RS-100");

    auto prompt = test::centred(password_box, 0, t::enter_password);
    ASSERT_NE(film.first_showing(prompt.row, prompt.col, cp(t::enter_password)), nullptr);
    EXPECT_EQ(test::notice_ms(film, sc::progress_box, sc::text_working).size(), 1u);
    for (const auto& f : film.frames) {
      ASSERT_EQ(f.text(field_row, field_col, 6), "      ") << "the field shows blanks only";
      for (int r = 0; r < pc::screen_rows; ++r)
        ASSERT_EQ(f.text(r, 0, pc::screen_cols).find(c.typed), std::string::npos)
            << "nowhere on the screen: row " << r << " " << f.text(r, 0, pc::screen_cols);
    }
  }
}

// Watches the cursor at every safe point while the progress window's text is on the screen.
class cursor_while_working : public pc::device {
 public:
  cursor_while_working() {
    pc::observe_safe_points([this](int64_t) { look(); });
  }
  void look() {
    auto at = test::centred(sc::progress_box, 1, sc::text_working);
    if (pc::screen_text(at.row, at.col, int(sc::text_working.size())) != cp(sc::text_working)) return;
    ++looks;
    if (pc::cursor().visible()) ++visible;
  }
  int looks = 0, visible = 0;
};

// The menu hides the cursor and the form puts back what it found, so while the password goes
// out under "Отрабатывается команда" no cursor shows, though one stood in the field just before.
TEST_F(password_test, no_cursor_shows_while_the_password_goes_out) {
  connect_station();
  winkit::hide_cursor();  // as the menu leaves it for its handlers
  auto& watch = pc::attach_device(std::make_unique<cursor_while_working>());
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_EQ(sc::unlocked, 1);
  EXPECT_GT(watch.looks, 0);
  EXPECT_EQ(watch.visible, 0);
}

TEST_F(password_test, the_kept_password_is_wiped_when_the_program_ends) {
  connect_station();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_STREQ(sc::password_cmd, "AT123456\r");
  pc::run_exit_handlers();
  EXPECT_TRUE(password_cmd_clear());
}

TEST_F(password_test, the_kept_password_goes_with_the_connection) {
  connect_station();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_STREQ(sc::password_cmd, "AT123456\r");
  sc::release_station();
  EXPECT_EQ(sc::link_up, 0);
  EXPECT_TRUE(password_cmd_clear());
}

TEST_F(password_test, error_means_already_unlocked_and_clears_the_flag_without_redrawing) {
  auto log = connect_station();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  ASSERT_EQ(sc::unlocked, 1);
  set_row(0, "MARKER");

  auto& film = this->film();
  type("123456");
  type({keys::enter});
  sc::enter_password();
  pc::safe_point();

  EXPECT_EQ(sc::unlocked, 0);
  auto shown = test::notice_ms(film, sc::short_notice_box, t::already_unlocked);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0], 600);
  EXPECT_LE(shown[0], 660);
  EXPECT_EQ(log->text(), "AT123456\r" + report + "AT123456\r" + report) << "the report is still requested";
  EXPECT_NE(std::string(sc::reply_buf).find("MODEL"), std::string::npos) << "and read";
  EXPECT_STREQ(sc::param_table[0], "MARKER") << "but not parsed";
  EXPECT_EQ(pc::screen_text(model_row, model_col, 6), "RS-100") << "nor drawn";
  auto at = test::centred(sc::short_notice_box, 1, t::already_unlocked);
  const auto& f = *film.first_showing(at.row, at.col, cp(t::already_unlocked));
  test::expect_window(f, sc::short_notice_box, true, 0x1B, "notice");
  EXPECT_EQ(f.text(sc::progress_box.top, sc::progress_box.right, 1), cp(pc::cp866("╗")))
      << "on top of the progress window";
}

TEST_F(password_test, neither_word_is_a_wrong_password) {
  auto log = connect_station();
  sc::unlocked = 1;  // whatever it was before
  auto& film = this->film();
  int beeps = pc::beep_count();
  type("654321");
  type({keys::enter});
  sc::enter_password();
  pc::safe_point();

  EXPECT_EQ(sc::unlocked, 0);
  EXPECT_EQ(log->text(), "AT654321\r") << "no report after a wrong password";
  auto shown = test::notice_ms(film, sc::short_notice_box, t::wrong_password);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0], 600);
  EXPECT_LE(shown[0], 660);
  EXPECT_EQ(pc::beep_count(), beeps);
  EXPECT_TRUE(password_cmd_clear()) << "a refused password is not kept";
}

TEST_F(password_test, a_blank_first_character_sends_nothing) {
  auto log = connect_station();
  sc::unlocked = 1;
  auto& film = this->film();
  type(" 12345");
  type({keys::enter});
  sc::enter_password();
  pc::safe_point();
  EXPECT_EQ(log->text(), "");
  EXPECT_EQ(sc::unlocked, 1) << "nothing changes";
  EXPECT_TRUE(password_cmd_clear());
  EXPECT_TRUE(test::notice_ms(film, sc::progress_box, sc::text_working).empty());
}

TEST_F(password_test, without_a_connection_only_the_notice) {
  auto& film = this->film();
  int beeps = pc::beep_count();
  sc::enter_password();
  pc::safe_point();
  auto shown = test::notice_ms(film, sc::notice_box, t::connect_first);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0], 1950);
  EXPECT_EQ(pc::beep_count(), beeps);
  auto prompt = test::centred(password_box, 0, t::enter_password);
  EXPECT_EQ(film.first_showing(prompt.row, prompt.col, cp(t::enter_password)), nullptr) << "no dialog";
}

TEST_F(password_test, a_station_that_does_not_take_the_line_is_given_up) {
  const std::string attempt2 = cp(pc::cp866("Попытка 2 из 5, Esc - прервать"));
  struct {
    const char* what;
    const char* options;
    int64_t esc_at_ms;  // 0: no Esc
    std::string sent;
    int no_answer_windows;
  } cases[] = {
      {"no echo: five sends", "no-echo", 0, std::string(15, 'A'), 5},
      {"no echo, Esc during the first send", "no-echo", 2000, "AAA", 1},
      {"the report request is not echoed", "silence-after=1", 0, "AT123456\r" + std::string(15, 'A'), 5},
  };
  const std::string no_answer = cp(pc::cp866("Станция НЕ отвечает "));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto log = connect_station(c.options);
    auto& film = this->film();
    if (c.esc_at_ms) test::script_key_at(pc::now_us() + c.esc_at_ms * us_per_ms, keys::esc);
    type("123456");
    type({keys::enter});
    sc::enter_password();
    pc::safe_point();

    EXPECT_EQ(log->text(), c.sent);
    EXPECT_EQ(int(film.shown(12, 33, no_answer).size()), c.no_answer_windows);
    auto at = test::centred(sc::progress_box, 2, attempt2);
    // The no-answer windows cover that row of the progress window for a while.
    EXPECT_EQ(film.shown(at.row, at.col, attempt2).empty(), c.no_answer_windows == 1);
    auto failed = test::notice_ms(film, sc::short_notice_box, t::command_failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(sc::unlocked, 0);
    EXPECT_TRUE(password_cmd_clear());
    EXPECT_EQ(pc::keyboard_buffered(), 0);
  }
}

}  // namespace
