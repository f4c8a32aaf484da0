// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter window: values beside their labels, old values cleared, cutting at the edge,
// the active window kept, and a report shown while a message window covers the parameters.
#include <cstring>

#include "stationcfg/params.h"
#include "tests/stationcfg/console_fixture.h"

namespace {

using test::cp;
using stationcfg::param_table;

class param_view_test : public test::console_test {
 protected:
  void SetUp() override {
    console_test::SetUp();
    winkit::init_screen();
    stationcfg::open_console_windows();
  }
  static void set(int row, const char* text) { std::strcpy(param_table[row], text); }
};

TEST_F(param_view_test, each_value_goes_25_columns_right_of_its_label_in_its_own_colour) {
  std::string report =
      "MODE......:REMOTE\r\nCURRENT CHANEL....:12\r\nAVAILABLE CHANNELS..:92 94 96 98 100 102 104 106\r\n"
      "108 110 112 114 116 118 120 122\r\n";
  stationcfg::parse_report(report.data());
  stationcfg::show_params();
  struct {
    int row, col;  // screen
    std::string text;
  } cases[] = {
      {7, 28, cp(pc::cp866("УДАЛЕННЫЙ"))},  // "Режим": window row 3, column 27
      {5, 63, "12"},                        // "Текущий канал": window row 1, column 62
      {6, 63, "92"},                        // "Канал 0"
      {21, 63, "122"},                      // "Канал 15"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::screen_text(c.row, c.col, int(c.text.size())), c.text);
    for (int i = 0; i < int(c.text.size()); ++i) EXPECT_EQ(pc::screen_attr(c.row, c.col + i), 0x3B);
    EXPECT_EQ(pc::screen_attr(c.row, c.col + int(c.text.size())), 0x1B) << "only the text is coloured";
  }
  EXPECT_EQ(pc::screen_text(7, 3, 5), cp(pc::cp866("Режим")));
}

TEST_F(param_view_test, a_shorter_value_leaves_nothing_of_the_older_one) {
  set(0, "ABCDEFGHIJKLMNOPQRS");  // long enough to run under the right column's label
  stationcfg::show_params();
  EXPECT_EQ(pc::screen_text(5, 28, 19), "ABCDEFGHIJKLMNOPQRS");
  set(0, "XY");
  stationcfg::show_params();
  EXPECT_EQ(pc::screen_text(5, 28, 15), "XY" + std::string(13, ' '));
  EXPECT_EQ(pc::screen_attr(5, 30), 0x1B);
  EXPECT_EQ(pc::screen_text(5, 43, 13), cp(pc::cp866("Текущий канал"))) << "the label is whole again";
  set(0, "");
  stationcfg::show_params();
  EXPECT_EQ(pc::screen_text(5, 28, 2), "  ") << "an emptied row shows nothing";
}

TEST_F(param_view_test, a_value_in_the_right_column_is_cut_at_the_window_edge) {
  set(18, "1234567890123456789");
  stationcfg::show_params();
  EXPECT_EQ(pc::screen_text(5, 63, 16), "1234567890123456");
  EXPECT_EQ(pc::screen_text(5, 79, 1), cp(pc::cp866("│")));
  EXPECT_EQ(pc::screen_attr(5, 79), 0x1B);
}

TEST_F(param_view_test, the_active_window_stays_active) {
  ASSERT_EQ(winkit::active_window(), stationcfg::title_window);
  stationcfg::show_params();
  EXPECT_EQ(winkit::active_window(), stationcfg::title_window);
  winkit::activate_window(stationcfg::param_window);
  stationcfg::show_params();
  EXPECT_EQ(winkit::active_window(), stationcfg::param_window);
}

TEST_F(param_view_test, a_report_shown_under_a_message_window_appears_when_it_closes) {
  int progress = winkit::open_window({10, 25, 14, 60}, winkit::border::double_line, 0x1B, 0x1B);
  stationcfg::add_shadow();
  set(7, "2100");  // "Частота маркера": screen row 12, column 28, under the window
  set(8, "425");   // "Частота отбоя": screen row 13
  stationcfg::show_params();
  EXPECT_EQ(winkit::active_window(), progress);
  EXPECT_NE(pc::screen_text(12, 28, 4), "2100") << "the message window stays on top";
  winkit::close_window();
  EXPECT_EQ(pc::screen_text(12, 28, 4), "2100");
  EXPECT_EQ(pc::screen_text(13, 28, 3), "425");
  EXPECT_EQ(pc::screen_attr(12, 28), 0x3B);
}

}  // namespace
