// SPDX-License-Identifier: GPL-2.0-or-later
// "Соединить": the search of COM1 to COM4, the windows it shows, the ports it takes and gives
// back, a port the BIOS does not list, a second connection, and the way out of a station that
// echoes the probe and then falls silent.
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
namespace sc = stationcfg;

using namespace test::at;
using test::attempt_text;

const std::string probe_label = cp(sc::com_probe_label);
std::string probe_text(int n) { return probe_label + std::to_string(n); }
const std::string& no_answer = test::no_answer_text;

class connection_search_test : public test::connection_test {};

TEST_F(connection_search_test, no_station_anywhere) {
  std::vector<std::shared_ptr<test::scripted_wire::shared>> peers;
  for (int com = 1; com <= 4; ++com) peers.push_back(attach_scripted(com));
  auto& film = this->film();
  search();

  EXPECT_EQ(sc::link_up, 0);
  EXPECT_EQ(sc::com_number, 0);
  EXPECT_EQ(hooked, 0);
  for (int com = 1; com <= 4; ++com) {
    SCOPED_TRACE(com);
    EXPECT_EQ(peers[size_t(com - 1)]->sent_text(), "A") << "the probe gives up on its first character";
    EXPECT_FALSE(peers[size_t(com - 1)]->dtr);
  }
  EXPECT_EQ(pc::dos_get_vector(0x0B), test::previous_handler);
  EXPECT_EQ(pc::dos_get_vector(0x0C), test::previous_handler);
  EXPECT_EQ(pc::inp(0x21) & 0x18, 0x18) << "both IRQ lines masked again";

  auto searching = film.shown(text_row, searching_col, cp(sc::text_searching));
  ASSERT_EQ(searching.size(), 1u);
  EXPECT_GE(searching[0].ms(), 900);
  int64_t last = searching[0].to_us;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    auto probe = film.shown(text_row, probe_col, probe_text(n));
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_GE(probe[0].from_us, last);
    EXPECT_GE(probe[0].ms(), 900);
    EXPECT_LE(probe[0].ms(), 2100);
    last = probe[0].to_us;
  }
  auto not_found = film.shown(text_row, not_found_col, cp(sc::text_not_found));
  ASSERT_EQ(not_found.size(), 1u);
  EXPECT_GE(not_found[0].from_us, last);
  EXPECT_GE(not_found[0].ms(), 600);
  EXPECT_LE(not_found[0].ms(), 700);
  EXPECT_NE(not_found[0].to_us, screen_film::still_shown);
  EXPECT_TRUE(film.shown(text_row, no_answer_col, no_answer).empty()) << "a probe never shows the failure window";
}

TEST_F(connection_search_test, the_windows_of_the_search) {
  for (int com = 1; com <= 4; ++com) attach_scripted(com);
  auto& film = this->film();
  search();
  const uint8_t frame = 0x1B, text = 0x1F;
  struct {
    const char* what;
    int row, col;
    std::string text;
    winkit::rect box;
    bool double_line;
  } windows[] = {
      {"search notice", text_row, searching_col, cp(sc::text_searching), {10, 25, 14, 50}, true},
      {"working", text_row, working_col, cp(sc::text_working), {10, 25, 14, 60}, true},
      {"port probe", text_row, probe_col, probe_text(3), {11, 30, 13, 55}, false},
      {"not found", text_row, not_found_col, cp(sc::text_not_found), {10, 25, 14, 50}, true},
  };
  for (const auto& w : windows) {
    const screen_film::frame* f = film.first_showing(w.row, w.col, w.text);
    ASSERT_NE(f, nullptr) << w.what;
    test::expect_window(*f, w.box, w.double_line, frame, w.what);
    for (int i = 0; i < int(w.text.size()); ++i) EXPECT_EQ(f->attr(w.row, w.col + i), text) << w.what << " " << i;
    EXPECT_EQ(f->text(w.row, w.col - 1, 1), " ") << w.what;
    EXPECT_EQ(f->text(w.row, w.col + int(w.text.size()), 1), " ") << w.what;
  }
  // The number stands at window column 21 of the probe window.
  const screen_film::frame* f = film.first_showing(text_row, probe_col, probe_text(3));
  EXPECT_EQ(f->text(text_row, 31, 5), "     ");
  EXPECT_EQ(f->text(text_row, 52, 1), "3");
}

TEST_F(connection_search_test, a_station_on_com2_only) {
  auto com1 = attach_scripted(1);
  auto station = attach_station(2);
  auto com3 = attach_scripted(3);
  auto com4 = attach_scripted(4);
  auto& film = this->film();
  search();

  EXPECT_EQ(sc::link_up, 1);
  EXPECT_EQ(sc::com_number, 2);
  EXPECT_EQ(sc::unlocked, 0);
  EXPECT_EQ(com1->sent_text(), "A");
  EXPECT_FALSE(com1->dtr);
  EXPECT_TRUE(released(*uarts[0], 1)) << "COM1 let go with its vector put back";
  EXPECT_EQ(station->text(), std::string(sc::cmd_reset) + sc::cmd_reset) << "the probe, then the report";
  EXPECT_TRUE(station->dtr);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(cur_port->number, 2);
  EXPECT_EQ(pc::dos_get_vector(0x0B), com_entry(1));
  EXPECT_TRUE(untouched(*uarts[2], *com3));
  EXPECT_TRUE(untouched(*uarts[3], *com4));

  EXPECT_EQ(film.shown(text_row, probe_col, probe_text(1)).size(), 1u);
  EXPECT_EQ(film.shown(text_row, probe_col, probe_text(2)).size(), 1u);
  EXPECT_TRUE(film.shown(text_row, probe_col, probe_text(3)).empty());
  EXPECT_TRUE(film.shown(text_row, not_found_col, cp(sc::text_not_found)).empty());
  EXPECT_TRUE(film.shown(text_row, no_answer_col, no_answer).empty());
  EXPECT_TRUE(film.shown(text_row, working_col, cp(sc::text_working)).back().to_us != screen_film::still_shown);

  EXPECT_STREQ(sc::param_table[0], "RS-100");
  EXPECT_EQ(pc::screen_text(model_row, model_col, 6), "RS-100");
  EXPECT_EQ(pc::screen_attr(model_row, model_col), 0x3B);
  EXPECT_EQ(pc::captured_stdout(), "") << "the driver had nothing to say";
}

TEST_F(connection_search_test, a_port_the_bios_does_not_list_is_skipped_silently) {
  auto com1 = attach_scripted(1);
  auto com2 = attach_scripted(2);
  auto station = attach_station(4);  // and nothing at COM3: its BIOS word stays 0
  auto& film = this->film();
  int beeps = pc::beep_count();
  search();

  EXPECT_EQ(sc::link_up, 1);
  EXPECT_EQ(sc::com_number, 4);
  EXPECT_EQ(cur_port->io[0], 0x2E8);
  EXPECT_EQ(pc::beep_count(), beeps);
  EXPECT_EQ(pc::captured_stdout(), "");
  auto third = film.shown(text_row, probe_col, probe_text(3));
  auto fourth = film.shown(text_row, probe_col, probe_text(4));
  ASSERT_EQ(third.size(), 1u);
  ASSERT_EQ(fourth.size(), 1u);
  EXPECT_LT(fourth[0].from_us - third[0].to_us, 100 * us_per_ms) << "nothing between the two probe windows";
  size_t between = 0;
  for (const auto& f : film.frames)
    if (f.at_us > third[0].to_us && f.at_us < fourth[0].from_us) ++between;
  EXPECT_EQ(between, 0u);
}

TEST_F(connection_search_test, a_second_search_lets_the_connected_port_go_first) {
  attach_station(2);
  search();
  ASSERT_EQ(sc::link_up, 1);
  sc::unlocked = 1;
  search();
  EXPECT_EQ(sc::link_up, 1);
  EXPECT_EQ(sc::com_number, 2);
  EXPECT_EQ(sc::unlocked, 0) << "the probe restarted the station: it is locked again";
  // Had the port been hooked a second time, the saved vector would be the driver's own and
  // the release would not put the original back.
  sc::release_port();
  EXPECT_EQ(pc::dos_get_vector(0x0B), test::previous_handler);
}

// A station that echoes the probe and then falls silent.
class connection_way_out_test : public connection_search_test {
 protected:
  struct run {
    std::shared_ptr<test::wire_log> station;
    std::shared_ptr<test::scripted_wire::shared> com3;
    screen_film* film;
    int beeps;
  };
  run silent_station() {
    run r;
    r.station = attach_station(2, "silence-after=1");
    r.com3 = attach_scripted(3);
    r.film = &film();
    r.beeps = pc::beep_count();
    return r;
  }
  // The sends of cmd_reset after the probe that failed.
  static size_t failed_sends(const test::wire_log& log) {
    std::string after = log.text().substr(std::string(sc::cmd_reset).size());
    EXPECT_EQ(after, std::string(after.size(), 'A'));
    return after.size() / 3;
  }
  void expect_given_up(const run& r, size_t sends) {
    EXPECT_EQ(failed_sends(*r.station), sends);
    EXPECT_EQ(sc::link_up, 0);
    EXPECT_EQ(sc::unlocked, 0);
    EXPECT_EQ(sc::com_number, 0);
    EXPECT_EQ(hooked, 0);
    EXPECT_TRUE(released(*uarts[1], 2));
    EXPECT_FALSE(r.station->dtr);
    EXPECT_TRUE(untouched(*uarts[2], *r.com3)) << "the search ends there";
    EXPECT_STREQ(sc::param_table[0], "");
    auto lost = r.film->shown(text_row, lost_col, cp(sc::text_connection_lost));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_GE(lost[0].ms(), 1000);
    EXPECT_LE(lost[0].ms(), 3000);
    EXPECT_NE(lost[0].to_us, screen_film::still_shown);
    const auto& f = *r.film->first_showing(text_row, lost_col, cp(sc::text_connection_lost));
    test::expect_window(f, {10, 25, 14, 50}, true, 0x4B, "connection lost");
    EXPECT_EQ(f.attr(text_row, lost_col), 0x4F);
    EXPECT_TRUE(r.film->shown(text_row, not_found_col, cp(sc::text_not_found)).empty());
    EXPECT_EQ(pc::beep_count(), r.beeps + int(sends) + 1) << "each failed send, then the loss";
  }
};

TEST_F(connection_way_out_test, the_attempts_are_bounded_and_counted_in_the_working_window) {
  run r = silent_station();
  search();
  expect_given_up(r, sc::reset_attempts_max);
  for (int n = 2; n <= sc::reset_attempts_max; ++n) {
    auto shown = r.film->shown(attempt_row, attempt_col, attempt_text(n));
    ASSERT_FALSE(shown.empty()) << n;
    const auto& f = *r.film->first_showing(attempt_row, attempt_col, attempt_text(n));
    EXPECT_EQ(f.attr(attempt_row, attempt_col), 0x1F);
    EXPECT_EQ(f.text(text_row, working_col, 22), cp(sc::text_working)) << "inside the working window";
  }
  EXPECT_EQ(r.film->shown(text_row, no_answer_col, no_answer).size(), size_t(sc::reset_attempts_max));
}

TEST_F(connection_way_out_test, esc_gives_up) {
  // The time the third attempt is announced, from a run without keys.
  run first = silent_station();
  search();
  auto third = first.film->shown(attempt_row, attempt_col, attempt_text(3));
  ASSERT_FALSE(third.empty());

  struct {
    const char* what;
    bool typed_ahead;
    int64_t at_us;
    size_t sends;
  } cases[] = {
      {"typed before: seen after the first failure", true, 0, 1},
      {"pressed during the pause before the third send", false, third[0].from_us + 1000 * us_per_ms, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    run r = silent_station();
    if (c.typed_ahead) test::type_keys({winkit::keys::esc});
    if (!c.typed_ahead) test::script_key_at(c.at_us, winkit::keys::esc);
    search();
    expect_given_up(r, c.sends);
    EXPECT_EQ(pc::keyboard_buffered(), 0);
  }
}

}  // namespace
