// SPDX-License-Identifier: GPL-2.0-or-later
// Windows: handles, frames, titles, centring, cutting, shadows, the stack's composition, the
// window cursor, rules, fill, the monochrome mapping and whole-screen copies.
#include <vector>

#include "tests/winkit/kit_fixture.h"
#include "pc/power.h"

namespace {

using test::kit_test;
using test::text_at;
using winkit::border;

std::string cp(std::string_view s) { return std::string(s); }

// Every cell of the screen.
std::vector<pc::cell> screen_cells() {
  return std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
}

void fill_screen(uint8_t ch, uint8_t attr) {
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c) pc::video_cell(r, c) = {ch, attr};
}

TEST_F(kit_test, handles_count_up_are_never_reused_and_failures_give_zero) {
  EXPECT_EQ(winkit::open_window({0, 0, 2, 79}, border::single, 0x13, 0x13), 1);
  EXPECT_EQ(winkit::open_window({3, 0, 24, 79}, border::single, 0x1B, 0x1B), 2);
  EXPECT_EQ(winkit::close_window(), 0);
  EXPECT_EQ(winkit::active_window(), 1) << "the topmost remaining window becomes active";
  EXPECT_EQ(winkit::open_window({3, 0, 24, 79}, border::single, 0x1B, 0x1B), 3);

  struct bad {
    winkit::rect box;
    border style;
  } cases[] = {
      {{0, 0, 25, 79}, border::none},    // below the screen
      {{0, 0, 24, 80}, border::none},    // right of it
      {{-1, 0, 5, 5}, border::none},     // above it
      {{5, 10, 5, 9}, border::none},     // right before left
      {{5, 10, 5, 20}, border::single},  // one row cannot hold a frame
  };
  for (const auto& c : cases) {
    EXPECT_EQ(winkit::open_window(c.box, c.style, 0x07, 0x07), 0);
    EXPECT_EQ(winkit::last_error(), winkit::error_bad_argument);
  }
  pc::fail_allocations_after(0);
  EXPECT_EQ(winkit::open_window({10, 10, 12, 20}, border::single, 0x07, 0x07), 0);
  EXPECT_EQ(winkit::last_error(), winkit::error_no_memory);
  pc::fail_allocations_after(-1);
  EXPECT_EQ(winkit::open_window({10, 10, 12, 20}, border::single, 0x07, 0x07), 4)
      << "failed openings use up no handle";
  EXPECT_EQ(winkit::activate_window(2), -1) << "a closed window cannot be made active";
  EXPECT_EQ(winkit::last_error(), winkit::error_no_window);
}

TEST_F(kit_test, frames_are_drawn_in_the_border_attribute_around_the_filled_interior) {
  winkit::open_window({2, 1, 7, 21}, border::single, 0x17, 0x10);
  EXPECT_EQ(text_at(2, 1, 3), cp(pc::cp866("┌──")));
  EXPECT_EQ(text_at(2, 20, 2), cp(pc::cp866("─┐")));
  EXPECT_EQ(text_at(4, 1, 2), cp(pc::cp866("│ ")));
  EXPECT_EQ(text_at(4, 21, 1), cp(pc::cp866("│")));
  EXPECT_EQ(text_at(7, 1, 2), cp(pc::cp866("└─")));
  EXPECT_EQ(text_at(7, 21, 1), cp(pc::cp866("┘")));
  EXPECT_EQ(pc::screen_attr(2, 1), 0x17);
  EXPECT_EQ(pc::screen_attr(7, 21), 0x17);
  EXPECT_EQ(pc::screen_attr(3, 2), 0x10);
  EXPECT_EQ(pc::screen_attr(6, 20), 0x10);
  EXPECT_EQ(winkit::window_rows(), 4);
  EXPECT_EQ(winkit::window_cols(), 19);

  winkit::open_window({10, 25, 14, 50}, border::double_line, 0x4B, 0x4B);
  EXPECT_EQ(text_at(10, 25, 2) + text_at(10, 50, 1), cp(pc::cp866("╔═╗")));
  EXPECT_EQ(text_at(12, 25, 1) + text_at(12, 50, 1), cp(pc::cp866("║║")));
  EXPECT_EQ(text_at(14, 25, 2) + text_at(14, 50, 1), cp(pc::cp866("╚═╝")));

  winkit::set_fill_char(0xB0);
  winkit::open_window({23, 0, 23, 79}, border::none, 0x47, 0x47);
  EXPECT_EQ(text_at(23, 0, 80), std::string(80, char(0xB0)));
  EXPECT_EQ(pc::screen_attr(23, 79), 0x47);
  winkit::set_fill_char(' ');
  winkit::open_window({20, 0, 20, 9}, border::none, 0x07, 0x07);
  EXPECT_EQ(text_at(20, 0, 10), std::string(10, ' '));
}

TEST_F(kit_test, a_title_is_centred_between_the_corners) {
  constexpr auto title = pc::cp866("< Информация о станции Кирса >");
  ASSERT_EQ(title.size(), 30u);
  winkit::open_window({3, 0, 24, 79}, border::single, 0x1B, 0x1B);
  ASSERT_EQ(winkit::set_title(title, 0x2F), 0);
  EXPECT_EQ(text_at(3, 24, 32), cp(pc::cp866("─< Информация о станции Кирса >─")));
  EXPECT_EQ(pc::screen_attr(3, 24), 0x1B);
  EXPECT_EQ(pc::screen_attr(3, 25), 0x2F);
  EXPECT_EQ(pc::screen_attr(3, 54), 0x2F);
  EXPECT_EQ(pc::screen_attr(3, 55), 0x1B);

  // Width 11, usable 9: both halves rounded down.
  struct {
    std::string_view text;
    int first_col;  // -1: refused
  } cases[] = {{"abcd", 13}, {"abc", 14}, {"abcdefghi", 11}, {"abcdefghij", -1}};
  for (const auto& c : cases) {
    winkit::open_window({0, 10, 5, 20}, border::double_line, 0x07, 0x07);
    int r = winkit::set_title(c.text, 0x70);
    if (c.first_col < 0) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(text_at(0, 11, 9), cp(pc::cp866("═════════"))) << "nothing of a refused title is written";
    } else {
      EXPECT_EQ(text_at(0, c.first_col, int(c.text.size())), c.text);
      EXPECT_EQ(pc::screen_attr(0, c.first_col - 1), 0x07) << c.text;
    }
    winkit::close_window();
  }
  winkit::open_window({0, 0, 0, 20}, border::none, 0x07, 0x07);
  EXPECT_EQ(winkit::set_title("x", 0x70), -1) << "a window without a border has no title";
}

TEST_F(kit_test, centred_text_starts_at_half_the_interior_less_half_the_text) {
  winkit::open_window({10, 26, 13, 55}, border::none, 0x4A, 0x4A);
  constexpr auto question = pc::cp866("Хотите окончить работу ? ");
  EXPECT_EQ(winkit::print_centred(1, 0x4A, question), 0);
  EXPECT_EQ(text_at(11, 29, 25), cp(question));
  EXPECT_EQ(text_at(11, 28, 1), " ");

  winkit::open_window({10, 25, 14, 50}, border::double_line, 0x1B, 0x1B);
  constexpr auto search = pc::cp866("Поиск COM Порта");
  EXPECT_EQ(winkit::print_centred(1, 0x1F, search), 0);
  EXPECT_EQ(text_at(12, 31, 15), cp(search));
  EXPECT_EQ(pc::screen_attr(12, 31), 0x1F);
  EXPECT_EQ(pc::screen_attr(12, 30), 0x1B);

  EXPECT_EQ(winkit::print_centred(2, 0x1F, std::string(25, 'w')), -1) << "wider than the interior";
  EXPECT_EQ(winkit::last_error(), winkit::error_bad_argument);
  EXPECT_EQ(text_at(13, 26, 24), std::string(24, ' '));
  EXPECT_EQ(winkit::print_centred(2, 0x1F, std::string(24, 'w')), 0);
  EXPECT_EQ(text_at(13, 26, 24), std::string(24, 'w'));
}

TEST_F(kit_test, text_is_cut_at_the_interior_edge_and_positions_outside_are_refused) {
  winkit::open_window({5, 10, 7, 20}, border::single, 0x07, 0x1E);
  EXPECT_EQ(winkit::print_at(0, 5, 0x1E, "abcdefgh"), 0);
  EXPECT_EQ(text_at(6, 15, 6), " abcd" + cp(pc::cp866("│")));
  EXPECT_EQ(winkit::print_at(1, 0, 0x1E, "x"), -1);
  EXPECT_EQ(winkit::print_at(0, 9, 0x1E, "x"), -1);
  EXPECT_EQ(winkit::print_at(0, -1, 0x1E, "x"), -1);
  EXPECT_EQ(winkit::last_error(), winkit::error_bad_argument);
  EXPECT_EQ(text_at(7, 10, 11), cp(pc::cp866("└─────────┘")));
}

TEST_F(kit_test, a_shadow_recolours_right_and_below_keeping_characters_and_goes_with_its_window) {
  fill_screen('x', 0x1E);
  auto before = screen_cells();
  winkit::open_window({10, 26, 13, 55}, border::none, 0x4A, 0x4A);
  ASSERT_EQ(winkit::add_shadow(), 0);
  for (int r = 0; r < pc::screen_rows; ++r)
    for (int c = 0; c < pc::screen_cols; ++c) {
      bool inside = r >= 10 && r <= 13 && c >= 26 && c <= 55;
      bool shadow = (c >= 56 && c <= 57 && r >= 11 && r <= 14) || (r == 14 && c >= 28 && c <= 57);
      if (inside) continue;
      EXPECT_EQ(pc::video_cell(r, c).ch, 'x') << r << "," << c;
      EXPECT_EQ(pc::video_cell(r, c).attr, shadow ? 0x07 : 0x1E) << r << "," << c;
    }
  winkit::close_window();
  EXPECT_EQ(screen_cells(), before);
}

TEST_F(kit_test, a_shadow_falls_on_lower_windows_only) {
  winkit::open_window({0, 0, 24, 79}, border::none, 0x1B, 0x1B);
  winkit::open_window({5, 5, 8, 20}, border::single, 0x17, 0x17);
  winkit::add_shadow();
  EXPECT_EQ(pc::screen_attr(9, 21), 0x07);
  winkit::open_window({9, 21, 12, 30}, border::none, 0x4F, 0x4F);
  EXPECT_EQ(pc::screen_attr(9, 21), 0x4F) << "a later window covers the shadow";
  EXPECT_EQ(pc::screen_attr(9, 20), 0x07);
  winkit::close_window();
  EXPECT_EQ(pc::screen_attr(9, 21), 0x07);
  winkit::close_window();
  EXPECT_EQ(pc::screen_attr(9, 21), 0x1B);
  EXPECT_EQ(pc::screen_attr(6, 21), 0x1B);
}

TEST_F(kit_test, output_into_a_covered_window_shows_when_the_cover_goes) {
  int below = winkit::open_window({3, 0, 24, 79}, border::single, 0x1B, 0x1B);
  int above = winkit::open_window({10, 25, 14, 60}, border::double_line, 0x1B, 0x1B);
  winkit::add_shadow();
  winkit::activate_window(below);
  winkit::print_at(6, 26, 0x3B, "REMOTE");   // screen row 10, columns 27-32: under the frame
  winkit::print_at(1, 26, 0x3B, "VISIBLE");  // screen row 5: in view
  EXPECT_EQ(text_at(10, 27, 6), cp(pc::cp866("══════")));
  EXPECT_EQ(text_at(5, 27, 7), "VISIBLE");
  EXPECT_EQ(winkit::active_window(), below);
  winkit::activate_window(above);
  winkit::close_window();
  EXPECT_EQ(text_at(10, 27, 6), "REMOTE");
  EXPECT_EQ(pc::screen_attr(10, 27), 0x3B);
  EXPECT_EQ(pc::screen_attr(15, 30), 0x1B) << "the shadow went with its window";
}

TEST_F(kit_test, closing_a_lower_window_shows_the_ground_under_it) {
  fill_screen('.', 0x07);
  int lower = winkit::open_window({0, 0, 2, 79}, border::single, 0x13, 0x13);
  int upper = winkit::open_window({1, 1, 1, 78}, border::none, 0x13, 0x13);
  winkit::activate_window(lower);
  winkit::close_window();
  EXPECT_EQ(winkit::active_window(), upper);
  EXPECT_EQ(text_at(0, 0, 3), "...");
  EXPECT_EQ(text_at(1, 0, 2), ". ");
}

TEST_F(kit_test, written_characters_follow_the_window_cursor_and_bel_beeps) {
  winkit::open_window({0, 0, 3, 4}, border::single, 0x07, 0x1F);  // 2 rows of 3
  winkit::set_window_cursor(0, 0);
  EXPECT_EQ(pc::cursor().row, 1);
  EXPECT_EQ(pc::cursor().col, 1);
  int beeps = pc::beep_count();
  winkit::write_text("ab\acd");
  EXPECT_EQ(pc::beep_count(), beeps + 1);
  EXPECT_EQ(text_at(1, 1, 3), "abc");
  EXPECT_EQ(text_at(2, 1, 3), "d  ");
  EXPECT_EQ(pc::cursor().row, 2);
  EXPECT_EQ(pc::cursor().col, 2);
  winkit::write_text("efgh");  // past the last row: the interior scrolls up
  EXPECT_EQ(text_at(1, 1, 3), "def");
  EXPECT_EQ(text_at(2, 1, 3), "gh ");
  EXPECT_EQ(pc::screen_attr(1, 1), 0x1F);
  EXPECT_EQ(winkit::set_window_cursor(2, 0), -1);
}

TEST_F(kit_test, a_rule_meets_the_frame_in_junctions_and_outside_the_interior_writes_nothing) {
  winkit::open_window({0, 0, 2, 79}, border::single, 0x13, 0x13);
  EXPECT_EQ(winkit::draw_rule(1, 0, 78, border::single, 0x03), -1) << "the interior has one row";
  EXPECT_EQ(text_at(2, 0, 1), cp(pc::cp866("└")));
  EXPECT_EQ(pc::screen_attr(2, 0), 0x13);

  struct {
    border frame, rule;
    int col, length;
    std::string expected;  // screen row 7, columns 10-30
  } cases[] = {
      {border::single, border::single, 0, 19, cp(pc::cp866("├───────────────────┤"))},
      {border::double_line, border::single, 0, 40, cp(pc::cp866("╟───────────────────╢"))},
      {border::single, border::double_line, 0, 19, cp(pc::cp866("╞═══════════════════╡"))},
      {border::double_line, border::double_line, 0, 19, cp(pc::cp866("╠═══════════════════╣"))},
      {border::single, border::single, 2, 3, cp(pc::cp866("│  ───              │"))},
  };
  for (const auto& c : cases) {
    winkit::open_window({5, 10, 9, 30}, c.frame, 0x1B, 0x1B);
    EXPECT_EQ(winkit::draw_rule(1, c.col, c.length, c.rule, 0x03), 0);
    EXPECT_EQ(text_at(7, 10, 21), c.expected);
    EXPECT_EQ(pc::screen_attr(7, 10), c.col == 0 ? 0x03 : 0x1B);
    winkit::close_window();
  }
}

TEST_F(kit_test, the_whole_screen_is_copied_and_put_back) {
  fill_screen('s', 0x2E);
  pc::cell* copy = winkit::save_screen();
  ASSERT_NE(copy, nullptr);
  auto before = screen_cells();
  winkit::open_window({0, 0, 24, 79}, border::double_line, 0x1B, 0x1B);
  winkit::restore_screen(copy);
  EXPECT_EQ(screen_cells(), before);

  pc::fail_allocations_after(0);
  EXPECT_EQ(winkit::save_screen(), nullptr);
  EXPECT_EQ(winkit::last_error(), winkit::error_no_memory);
}

TEST_F(kit_test, the_cursor_is_hidden_and_shown_with_its_start_up_shape) {
  auto shape = pc::bios_get_cursor_shape();
  winkit::hide_cursor();
  EXPECT_FALSE(pc::cursor().visible());
  EXPECT_FALSE(winkit::cursor_shown());
  winkit::show_cursor();
  EXPECT_TRUE(pc::cursor().visible());
  EXPECT_EQ(pc::bios_get_cursor_shape(), shape);
}

TEST_F(kit_test, a_monochrome_adapter_gets_normal_or_reverse_video) {
  EXPECT_FALSE(winkit::screen().mono);
  EXPECT_EQ(winkit::map_attr(0x5E), 0x5E);
  pc::power_on(test::virtual_machine(7));
  winkit::init_screen();
  EXPECT_TRUE(winkit::screen().mono);
  struct {
    uint8_t in, out;
  } cases[] = {
      {0x07, 0x07}, {0x1B, 0x0F}, {0x13, 0x07}, {0x5E, 0x78}, {0x4A, 0x78},
      {0x70, 0x70}, {0x00, 0x00}, {0x9E, 0x8F}, {0x3B, 0x0F}, {0x7F, 0x78},
  };
  for (const auto& c : cases) EXPECT_EQ(winkit::map_attr(c.in), c.out) << int(c.in);
  winkit::open_window({1, 1, 3, 10}, border::single, 0x5E, 0x10);
  EXPECT_EQ(pc::screen_attr(1, 1), 0x78);
  EXPECT_EQ(pc::screen_attr(2, 2), 0x07);
}

}  // namespace
