// SPDX-License-Identifier: GPL-2.0-or-later
// run_commands: its refusals, the progress window, "Ok" in any case, the stop at the first line
// that fails (with the "!" of a line not echoed), the reset line that is not answered, and the
// report that refreshes the parameter window.
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "tests/stationcfg/runner_fixture.h"

namespace {

using test::cp;
using test::lines_of;
using test::us_per_ms;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;

class runner_test : public test::command_test {};

// "Уровень передачи": window row 11 of the parameter window, value column 27.
constexpr int tx_level_row = 15, tx_level_col = 28;
// "Модель": window row 1.
constexpr int model_row = 5, model_col = 28;
// The progress window's cursor: window row 0, column 0.
constexpr int mark_row = 11, mark_col = 26;

const std::string ordinary_a = "ATA1\n\r", ordinary_b = "ATB2\n\r", ordinary_c = "ATC3\n\r";

TEST_F(runner_test, refusals_show_their_notices_with_a_beep_each_and_send_nothing) {
  struct {
    const char* what;
    bool connected;
    uint16_t unlocked;
    std::vector<std::string_view> notices;  // in the order shown
  } cases[] = {
      {"not connected, no password", false, 0, {t::connect_first, t::password_first}},
      {"not connected, unlocked left from before", false, 1, {t::connect_first}},
      {"connected, no password", true, 0, {t::password_first}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto peer = c.connected ? connect_scripted(answer_ok) : attach_scripted(test::station_com);
    sc::unlocked = c.unlocked;
    auto& film = this->film();
    int beeps = pc::beep_count();
    const char* const list[] = {ordinary_a.c_str(), sc::cmd_store, sc::cmd_report};
    EXPECT_EQ(sc::run_commands(3, list), 1);
    pc::safe_point();

    EXPECT_TRUE(peer->sent_bytes.empty());
    EXPECT_EQ(pc::beep_count(), beeps + int(c.notices.size()));
    int64_t previous_us = -1;
    for (std::string_view text : c.notices) {
      auto at = test::centred(sc::notice_box, 1, text);
      auto spans = film.shown(at.row, at.col, text);
      ASSERT_EQ(spans.size(), 1u) << cp(text);
      EXPECT_GE(spans[0].ms(), 1950);
      EXPECT_LE(spans[0].ms(), 3000);
      EXPECT_GT(spans[0].from_us, previous_us) << "in this order";
      previous_us = spans[0].from_us;
      const auto& f = *film.first_showing(at.row, at.col, text);
      test::expect_window(f, sc::notice_box, true, 0x1B, cp(text));
      EXPECT_EQ(f.attr(at.row, at.col), 0x1F);
    }
    EXPECT_TRUE(test::notice_ms(film, sc::progress_box, sc::text_working).empty()) << "no progress window";
    if (c.notices.size() == 1) {
      std::string_view other = c.notices[0] == std::string_view(t::connect_first) ? t::password_first.view() : t::connect_first.view();
      EXPECT_TRUE(test::notice_ms(film, sc::notice_box, other).empty());
    }
  }
}

TEST_F(runner_test, a_list_ending_in_the_report_shows_the_stations_new_state) {
  auto log = connect_station();
  sc::unlocked = 1;
  auto& film = this->film();
  const std::string password = "AT123456\r", level = "ATS25=77 \n\r";
  const char* const list[] = {password.c_str(), level.c_str(), sc::cmd_report};
  EXPECT_EQ(sc::run_commands(3, list), 1);
  pc::safe_point();

  EXPECT_EQ(log->text(), password + level + sc::cmd_report);
  EXPECT_STREQ(sc::param_table[10], "77");
  EXPECT_STREQ(sc::param_table[0], "RS-100");
  EXPECT_EQ(pc::screen_text(tx_level_row, tx_level_col, 3), "77 ");
  EXPECT_EQ(pc::screen_text(model_row, model_col, 6), "RS-100");

  auto at = test::centred(sc::progress_box, 1, sc::text_working);
  auto spans = film.shown(at.row, at.col, sc::text_working);
  ASSERT_EQ(spans.size(), 1u) << "one progress window for the whole list";
  EXPECT_NE(spans[0].to_us, test::screen_film::still_shown) << "closed at the end";
  const auto& f = *film.first_showing(at.row, at.col, sc::text_working);
  test::expect_window(f, sc::progress_box, true, 0x1B, "progress window");
  EXPECT_EQ(f.attr(at.row, at.col), 0x1F);
  EXPECT_EQ(sc::unlocked, 1) << "the runner leaves the flags alone";
  EXPECT_EQ(sc::link_up, 1);
}

TEST_F(runner_test, the_answer_decides_whether_the_run_goes_on) {
  struct {
    const char* what;
    std::string answer;  // to the second line
    int16_t result;
  } cases[] = {
      {"Ok", "\r\nOk\r\n", 1},
      {"OK", "\r\nOK\r\n", 1},
      {"ok", "\r\nok\r\n", 1},
      {"oK inside other text", "\r\nDONE oK\r\n", 1},
      {"ERROR", "\r\nERROR\r\n", 0},
      {"error", "\r\nerror\r\n", 0},
      {"neither word", "\r\nWRONG PASSWORD\r\n", 0},
      {"nothing at all", "", 0},
  };
  const std::string failed = cp(t::command_failed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto peer = connect_scripted([&](const std::string& line) {
      return line == ordinary_b ? c.answer : std::string("\r\nOk\r\n");
    });
    sc::unlocked = 1;
    auto& film = this->film();
    int beeps = pc::beep_count();
    const char* const list[] = {ordinary_a.c_str(), ordinary_b.c_str(), ordinary_c.c_str()};
    EXPECT_EQ(sc::run_commands(3, list), c.result);
    pc::safe_point();

    std::vector<std::string> sent = lines_of(peer->sent_text());
    auto notice = test::notice_ms(film, sc::short_notice_box, t::command_failed);
    if (c.result == 1) {
      EXPECT_EQ(sent, (std::vector<std::string>{ordinary_a, ordinary_b, ordinary_c}));
      EXPECT_TRUE(notice.empty());
      EXPECT_EQ(pc::beep_count(), beeps);
      continue;
    }
    EXPECT_EQ(sent, (std::vector<std::string>{ordinary_a, ordinary_b})) << "the third line is not sent";
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_GE(notice[0], 1950);
    EXPECT_LE(notice[0], 3000);
    EXPECT_EQ(pc::beep_count(), beeps + 1);
    auto at = test::centred(sc::short_notice_box, 1, failed);
    const auto& f = *film.first_showing(at.row, at.col, failed);
    test::expect_window(f, sc::short_notice_box, true, 0x4B, "failure notice");
    EXPECT_EQ(f.attr(at.row, at.col), 0x4F);
    EXPECT_EQ(test::notice_ms(film, sc::progress_box, sc::text_working).size(), 1u);
    EXPECT_TRUE(film.shown(mark_row, mark_col, "!").empty()) << "every line was echoed";
  }
}

TEST_F(runner_test, after_a_failing_line_the_table_holds_only_a_report_that_already_ran) {
  const std::string failing = "ATX9\n\r";
  struct {
    const char* what;
    std::vector<const char*> list;
    std::vector<std::string> sent;
    const char* model;  // param_table row 0 afterwards
  } cases[] = {
      {"report before the failure", {sc::cmd_report, failing.c_str(), ordinary_c.c_str()},
       {sc::cmd_report, failing}, "RS-7"},
      {"report after the failure", {ordinary_a.c_str(), failing.c_str(), sc::cmd_report},
       {ordinary_a, failing}, "BEFORE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto peer = connect_scripted([&](const std::string& line) {
      return line == failing ? std::string("\r\nERROR\r\n") : answer_ok(line);
    });
    sc::unlocked = 1;
    set_row(0, "BEFORE");
    EXPECT_EQ(sc::run_commands(int16_t(c.list.size()), c.list.data()), 0);
    EXPECT_EQ(lines_of(peer->sent_text()), c.sent);
    EXPECT_STREQ(sc::param_table[0], c.model);
  }
}

TEST_F(runner_test, a_line_not_echoed_marks_the_progress_window_and_ends_the_run) {
  // The station takes the password line and then falls silent.
  auto log = connect_station("silence-after=1");
  sc::unlocked = 1;
  auto& film = this->film();
  int beeps = pc::beep_count();
  const std::string password = "AT123456\r", level = "ATS25=77 \n\r";
  const char* const list[] = {password.c_str(), level.c_str(), sc::cmd_report};
  EXPECT_EQ(sc::run_commands(3, list), 0);
  pc::safe_point();

  EXPECT_EQ(log->text(), password + "AAA") << "three attempts of the second line, nothing after it";
  const std::string no_answer = cp(pc::cp866("Станция НЕ отвечает "));
  auto no_answer_spans = film.shown(12, 33, no_answer);
  auto mark = film.shown(mark_row, mark_col, "!");
  auto failed = test::notice_ms(film, sc::short_notice_box, t::command_failed);
  ASSERT_EQ(no_answer_spans.size(), 1u);
  ASSERT_EQ(mark.size(), 1u);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_GE(mark[0].from_us, no_answer_spans[0].to_us) << "the mark after the no-answer window";
  const auto* with_mark = film.first_showing(mark_row, mark_col, "!");
  auto at = test::centred(sc::progress_box, 1, sc::text_working);
  EXPECT_EQ(with_mark->text(at.row, at.col, int(sc::text_working.size())), cp(sc::text_working)) << "in the progress window";
  EXPECT_EQ(pc::beep_count(), beeps + 2) << "the no-answer window's and the failure notice's";
}

TEST_F(runner_test, nothing_is_read_after_the_reset_and_the_station_gets_six_seconds) {
  // While it restarts the station prints a text that would fail the run if it were read.
  auto peer = connect_scripted([](const std::string& line) {
    if (line == sc::cmd_reset) return std::string("\r\nMODEL....:RS-7\r\nERROR\r\n");
    return std::string("\r\nOk\r\n");
  });
  sc::unlocked = 1;
  const char* const list[] = {sc::cmd_reset, ordinary_a.c_str()};
  EXPECT_EQ(sc::run_commands(2, list), 1);
  EXPECT_EQ(lines_of(peer->sent_text()), (std::vector<std::string>{sc::cmd_reset, ordinary_a}));
  EXPECT_STREQ(sc::reply_buf, "\r\nOk\r\n") << "the restart text went with the flush";

  // From the reset's CR to the next line: its echo (360 ms), 120 ms, 6 s, the flush (120 ms).
  const auto& sent = peer->sent_bytes;
  size_t reset_end = std::string(sc::cmd_reset).size() - 1;
  int64_t gap_ms = (sent[reset_end + 1].at_us - sent[reset_end].at_us) / us_per_ms;
  EXPECT_GE(gap_ms, 360 + 120 + 5000 + 120);
  EXPECT_LE(gap_ms, 360 + 120 + 7000 + 120 + 60);

  // A reset alone costs no reply collection: no 2.6 s of listening for silence after it.
  restart();
  auto quiet = connect_scripted([](const std::string&) { return std::string(); });
  sc::unlocked = 1;
  int64_t start = pc::now_us();
  const char* const reset_only[] = {sc::cmd_reset};
  EXPECT_EQ(sc::run_commands(1, reset_only), 1);
  int64_t took_ms = (pc::now_us() - start) / us_per_ms;
  int64_t sending_ms = 11 * 360;
  EXPECT_GE(took_ms, sending_ms + 120 + 5000);
  EXPECT_LE(took_ms, sending_ms + 120 + 7000 + 200);
  EXPECT_EQ(quiet->sent_text(), sc::cmd_reset);
}

TEST_F(runner_test, an_empty_list_opens_and_closes_the_progress_window) {
  auto peer = connect_scripted(answer_ok);
  sc::unlocked = 1;
  set_row(0, "BEFORE");
  // Handles count up and are never reused: the gap between two shows the windows in between.
  auto probe = [] {
    int handle = winkit::open_window({0, 0, 4, 4}, winkit::border::none, 0x07, 0x07);
    winkit::close_window();
    return handle;
  };
  int before = probe();
  auto screen = std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
  int64_t start = pc::now_us();
  EXPECT_EQ(sc::run_commands(0, nullptr), 1);
  EXPECT_EQ(std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols), screen);
  EXPECT_EQ(probe(), before + 2) << "one window opened and closed";
  EXPECT_TRUE(peer->sent_bytes.empty());
  EXPECT_EQ(pc::now_us(), start);
  EXPECT_STREQ(sc::param_table[0], "BEFORE");
}

}  // namespace
