// SPDX-License-Identifier: GPL-2.0-or-later
// Letting the station go: "Разъединить" with and without a connection and its way out of a
// station that stopped answering, Alt-X with and without a connection, and a fatal exit while
// connected.
#include <string>
#include <vector>

#include "stationcfg/connection.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/station_link.h"
#include "tests/stationcfg/link_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
using test::screen_film;
using test::us_per_ms;
using namespace test::at;
namespace sc = stationcfg;
namespace keys = winkit::keys;

const std::string reset(sc::cmd_reset);
constexpr int station_com = 2;

std::string times(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

class connection_release_test : public test::connection_test {
 protected:
  // A station on COM2, found.
  std::shared_ptr<test::wire_log> connected(const std::string& options = "") {
    auto log = attach_station(station_com, options);
    search();
    EXPECT_EQ(sc::link_up, 1);
    EXPECT_EQ(sc::com_number, station_com);
    return log;
  }
  void expect_released() {
    EXPECT_EQ(sc::link_up, 0);
    EXPECT_EQ(sc::unlocked, 0);
    EXPECT_EQ(hooked, 0);
    EXPECT_TRUE(released(*uarts[station_com - 1], station_com));
  }
};

TEST_F(connection_release_test, without_a_connection_nothing_happens) {
  auto log = attach_station(station_com);
  auto& film = this->film();
  pc::safe_point();
  int64_t start = pc::now_us();
  sc::release_station();
  pc::safe_point();
  EXPECT_EQ(film.frames.size(), 1u) << "no window";
  EXPECT_TRUE(log->sent.empty());
  EXPECT_EQ(pc::now_us(), start);
  EXPECT_EQ(sc::link_up, 0);
}

TEST_F(connection_release_test, with_a_connection_the_fresh_report_then_the_port_goes) {
  auto log = connected();
  sc::unlocked = 1;
  sc::clear_params();
  sc::show_params();
  ASSERT_EQ(pc::screen_text(model_row, model_col, 6), "      ");
  auto& film = this->film();
  size_t before = log->sent.size();
  sc::release_station();
  pc::safe_point();

  EXPECT_EQ(log->text().substr(before), reset + reset);
  EXPECT_STREQ(sc::param_table[0], "RS-100");
  EXPECT_EQ(pc::screen_text(model_row, model_col, 6), "RS-100");
  const screen_film::frame* report = film.first_showing(model_row, model_col, "RS-100");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->text(text_row, working_col, 22), cp(sc::text_working)) << "shown while the window is up";
  auto working = film.shown(text_row, working_col, cp(sc::text_working));
  ASSERT_EQ(working.size(), 1u);
  EXPECT_GE(working[0].ms(), 6000) << "at least the 5 s and 1 s pauses";
  EXPECT_NE(working[0].to_us, screen_film::still_shown);
  test::expect_window(film.frames[1], {10, 25, 14, 60}, true, 0x1B, "working");
  expect_released();
  EXPECT_FALSE(log->dtr);
  EXPECT_EQ(sc::com_number, station_com);
}

TEST_F(connection_release_test, a_station_that_stopped_answering_is_given_up) {
  struct {
    const char* what;
    bool esc;
    size_t sends;
  } cases[] = {
      {"after the bound", false, size_t(sc::reset_attempts_max)},
      {"at Esc", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    auto log = connected("silence-after=2");  // the probe and the report, then nothing
    sc::unlocked = 1;
    auto& film = this->film();
    int beeps = pc::beep_count();
    size_t before = log->sent.size();
    if (c.esc) test::type_keys({keys::esc});
    sc::release_station();
    pc::safe_point();

    EXPECT_EQ(log->text().substr(before), times("AAA", c.sends));
    expect_released();
    EXPECT_FALSE(log->dtr);
    EXPECT_EQ(pc::beep_count(), beeps + int(c.sends) + 1);
    EXPECT_EQ(film.shown(text_row, lost_col, cp(sc::text_connection_lost)).size(), 1u);
    EXPECT_EQ(film.shown(attempt_row, attempt_col, test::attempt_text(2)).empty(), c.esc);
    EXPECT_NE(film.frames.back().text(text_row, working_col, 22), cp(sc::text_working)) << "closed";
    EXPECT_STREQ(sc::param_table[0], "RS-100") << "the report of the connection stays";
  }
}

// Alt-X and Y, through the whole console, with the DOS screen recognisable.
class connection_leave_test : public test::connection_test {
 protected:
  static void dos_screen() {
    for (int r = 0; r < pc::screen_rows; ++r)
      for (int c = 0; c < pc::screen_cols; ++c) pc::video_cell(r, c) = {uint8_t('a' + (r + c) % 26), 0x07};
  }
  static bool is_dos_screen(const screen_film::frame& f) {
    for (int r = 0; r < pc::screen_rows; ++r)
      for (int c = 0; c < pc::screen_cols; ++c)
        if (f.cells[size_t(r * pc::screen_cols + c)] != pc::cell{uint8_t('a' + (r + c) % 26), 0x07}) return false;
    return true;
  }
  // The time the DOS screen came back after the console had drawn its own.
  static int64_t screen_back_us(const screen_film& film) {
    for (size_t i = 1; i < film.frames.size(); ++i)
      if (is_dos_screen(film.frames[i])) return film.frames[i].at_us;
    return screen_film::still_shown;
  }
};

TEST_F(connection_leave_test, alt_x_lets_a_connected_station_go_before_the_screen_comes_back) {
  struct {
    const char* what;
    const char* options;
    bool connect;
    std::string sent;
    bool no_answer;
  } cases[] = {
      {"connected", "", true, reset + reset + reset, false},
      {"connected, the station silent", "silence-after=2", true, reset + reset + "AAA", true},
      {"not connected", "", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    pc::dos_set_vector(0x0B, test::previous_handler);
    auto log = attach_station(station_com, c.options);
    dos_screen();
    auto& film = this->film();
    // "Соединение" is highlighted at start and "Соединить" first in its pull-down.
    if (c.connect) test::script_keys({keys::enter, keys::enter});
    test::script_keys({keys::alt_x, 'y'});
    EXPECT_EQ(test::run_console(), 0);
    pc::safe_point();

    EXPECT_EQ(log->text(), c.sent);
    int64_t back = screen_back_us(film);
    ASSERT_NE(back, screen_film::still_shown);
    if (!log->sent.empty()) {
      EXPECT_LT(log->sent.back().at_us, back);
    }
    EXPECT_EQ(hooked, 0);
    EXPECT_FALSE(log->dtr);
    EXPECT_EQ(!film.shown(text_row, no_answer_col, test::no_answer_text).empty(), c.no_answer);
    if (c.connect) {
      auto working = film.shown(text_row, working_col, cp(sc::text_working));
      ASSERT_GE(working.size(), 2u) << "the search, then the leave";
      EXPECT_LE(working.back().to_us, back);
      EXPECT_TRUE(released(*uarts[station_com - 1], station_com));
    }
  }
}

// dos_exit as the program has it: the exit list runs, then the program ends.
void exits_as_the_program_does() {
  pc::set_exit_handler([](int code) {
    pc::run_exit_handlers();
    throw pc::program_exit{code};
  });
}

TEST_F(connection_release_test, a_fatal_exit_lets_the_connected_line_go) {
  // A machine before this one had its line guarded too: the guard is listed for each machine.
  attach_station(station_com);
  search();
  fresh();
  auto log = connected();
  ASSERT_TRUE(log->dtr);
  exits_as_the_program_does();
  pc::fail_allocations_after(0);
  EXPECT_EQ(test::exit_code_of(sc::release_station), 1) << "the working window cannot open";
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(sc::link_up, 0);
  EXPECT_FALSE(log->dtr);
  EXPECT_TRUE(released(*uarts[station_com - 1], station_com));
}

}  // namespace
