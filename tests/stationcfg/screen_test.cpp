// SPDX-License-Identifier: GPL-2.0-or-later
// The console's screens on a headless machine: the start screen, each pull-down, the exit
// question with its shadow, the status line, the parameter window, and the fatal exits.
#include <cstring>
#include <vector>

#include "stationcfg/params.h"
#include "stationcfg/texts.h"
#include "tests/stationcfg/console_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
using test::run_console;
namespace keys = winkit::keys;
namespace texts = stationcfg::texts;

std::string repeat(std::string_view ch, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += ch;
  return out;
}
std::vector<pc::cell> screen_cells() {
  return std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
}

// An expected run of cells: text and one attribute.
struct run {
  int row, col;
  std::string text;
  uint8_t attr;
};
void expect_runs(const std::vector<run>& runs) {
  for (const auto& r : runs) {
    EXPECT_EQ(pc::screen_text(r.row, r.col, int(r.text.size())), r.text) << r.row << "," << r.col;
    for (int i = 0; i < int(r.text.size()); ++i)
      EXPECT_EQ(pc::screen_attr(r.row, r.col + i), r.attr) << r.row << "," << r.col + i;
  }
}

using console_screen_test = test::console_test;

TEST_F(console_screen_test, the_start_screen) {
  ASSERT_EQ(run_console(), -1);
  const std::string h = cp(pc::cp866("─")), v = cp(pc::cp866("│"));
  expect_runs({
      // Title window with the bar inside it.
      {0, 0, cp(pc::cp866("┌")) + repeat(h, 78) + cp(pc::cp866("┐")), 0x13},
      {1, 0, v + "  ", 0x13},
      {1, 3, cp(pc::cp866("Ф")), 0x1B},
      {1, 4, cp(pc::cp866("айл ")), 0x1E},
      {1, 8, std::string(10, ' '), 0x13},
      {1, 18, cp(texts::menu_link), 0x5E},  // the first highlighted item
      {1, 28, std::string(5, ' '), 0x13},
      {1, 33, cp(pc::cp866("К")), 0x1B},
      {1, 34, cp(pc::cp866("оманды")), 0x1E},
      {1, 46, cp(pc::cp866("Т")), 0x1B},
      {1, 47, cp(pc::cp866("есты")), 0x1E},
      {1, 59, cp(pc::cp866("Те")), 0x1E},
      {1, 61, cp(pc::cp866("р")), 0x1B},
      {1, 62, cp(pc::cp866("минал")), 0x1E},
      {1, 67, std::string(12, ' '), 0x13},
      {1, 79, v, 0x13},
      {2, 0, cp(pc::cp866("└")) + repeat(h, 78) + cp(pc::cp866("┘")), 0x13},
      // Parameter window and its title.
      {3, 0, cp(pc::cp866("┌")) + repeat(h, 24), 0x1B},
      {3, 25, cp(texts::param_title), 0x2F},
      {3, 55, repeat(h, 24) + cp(pc::cp866("┐")), 0x1B},
      {4, 0, v + std::string(78, ' ') + v, 0x1B},
      {23, 0, v + std::string(78, ' ') + v, 0x1B},
      {24, 0, cp(pc::cp866("└")) + repeat(h, 78) + cp(pc::cp866("┘")), 0x1B},
  });
  // Every label at its place; the empty values leave the window's blanks.
  for (int i = 0; i < stationcfg::param_rows; ++i) {
    const auto& l = stationcfg::param_labels[size_t(i)];
    int row = 4 + l.row, col = 1 + l.col;
    EXPECT_EQ(pc::screen_text(row, col, int(l.text.size())), cp(l.text)) << i;
    EXPECT_EQ(pc::screen_attr(row, col), 0x1B) << i;
    EXPECT_EQ(pc::screen_text(row, 1 + l.value_col, 10), std::string(10, ' ')) << i;
  }
  expect_runs({
      {5, 3, cp(pc::cp866("Модель")), 0x1B},
      {22, 3, cp(pc::cp866("Пароль")), 0x1B},
      {5, 43, cp(pc::cp866("Текущий канал")), 0x1B},
      {6, 43, cp(pc::cp866("Канал 0")), 0x1B},
      {21, 43, cp(pc::cp866("Канал 15")), 0x1B},
      {4, 1, std::string(78, ' '), 0x1B},  // window row 0 stays empty
  });
  EXPECT_FALSE(pc::cursor().visible()) << "no cursor at the menu";
}

struct pull_down_case {
  std::vector<uint16_t> keys;
  winkit::rect box;
  int field;  // highlight width
  std::vector<std::string_view> items;
  std::vector<int> quick;  // index of the marked letter in each text
  int highlighted;
};

TEST_F(console_screen_test, each_pull_down_as_drawn) {
  const pull_down_case cases[] = {
      {{keys::left, keys::down},
       {2, 1, 7, 21},
       19,
       {texts::menu_load, texts::menu_save, texts::menu_save_as, texts::menu_exit},
       {0, 0, 10, 0},
       3},
      {{keys::down}, {2, 16, 5, 37}, 17, {texts::menu_connect, texts::menu_disconnect}, {0, 0}, 0},
      {{keys::right, keys::down},
       {2, 31, 13, 55},
       22,
       {texts::menu_password, texts::menu_iv, texts::menu_aon, texts::menu_trunk, texts::menu_trunk_part,
        texts::menu_aon_number, texts::menu_new_password, texts::menu_tx_level, texts::menu_detect_level,
        texts::menu_gain_level},
       {0, 0, 9, 9, 9, 9, 9, 5, 13, 4},
       0},
  };
  const std::string h = cp(pc::cp866("─")), v = cp(pc::cp866("│"));
  for (const auto& c : cases) {
    test::restart_machine();
    for (uint16_t k : c.keys) test::script_keys({k});
    ASSERT_EQ(run_console(), -1);
    int width = c.box.right - c.box.left - 1;
    std::vector<run> runs = {
        {c.box.top, c.box.left, cp(pc::cp866("┌")) + repeat(h, width) + cp(pc::cp866("┐")), 0x17},
        {c.box.bottom, c.box.left, cp(pc::cp866("└")) + repeat(h, width) + cp(pc::cp866("┘")), 0x17},
    };
    for (int i = 0; i < int(c.items.size()); ++i) {
      int row = c.box.top + 1 + i, col = c.box.left + 1;
      std::string text = cp(c.items[size_t(i)]);
      runs.push_back({row, c.box.left, v, 0x17});
      runs.push_back({row, c.box.right, v, 0x17});
      if (i == c.highlighted) {
        runs.push_back({row, col, " " + text + std::string(size_t(c.field) - 1 - text.size(), ' '), 0x5E});
      } else {
        size_t q = size_t(c.quick[size_t(i)]);
        runs.push_back({row, col, " ", 0x10});
        runs.push_back({row, col + 1, text.substr(0, q), 0x1E});
        runs.push_back({row, col + 1 + int(q), text.substr(q, 1), 0x1B});
        runs.push_back({row, col + 2 + int(q), text.substr(q + 1), 0x1E});
        runs.push_back({row, col + 1 + int(text.size()), std::string(size_t(c.field) - 1 - text.size(), ' '), 0x10});
      }
      runs.push_back({row, col + c.field, std::string(size_t(width - c.field), ' '), 0x10});
    }
    expect_runs(runs);
  }
}

TEST_F(console_screen_test, the_exit_question_with_its_shadow_and_the_screen_put_back_on_n) {
  test::script_keys({keys::alt_x});
  ASSERT_EQ(run_console(), -1);
  expect_runs({
      {10, 26, std::string(30, ' '), 0x4A},
      {11, 26, "   " + cp(texts::exit_question) + "  ", 0x4A},
      {12, 26, "   " + cp(texts::exit_keys) + "   ", 0x4A},
      {13, 26, std::string(30, ' '), 0x4A},
  });
  EXPECT_EQ(pc::cursor().row, 13);
  EXPECT_EQ(pc::cursor().col, 41);
  EXPECT_TRUE(pc::cursor().visible());
  // The shadow: characters of the parameter window kept, recoloured.
  for (int r = 11; r <= 14; ++r)
    for (int c = 56; c <= 57; ++c) EXPECT_EQ(pc::screen_attr(r, c), 0x07) << r << "," << c;
  for (int c = 28; c <= 57; ++c) EXPECT_EQ(pc::screen_attr(14, c), 0x07) << c;
  EXPECT_EQ(pc::screen_attr(10, 56), 0x1B);
  EXPECT_EQ(pc::screen_attr(14, 27), 0x1B);
  EXPECT_EQ(pc::screen_text(14, 43, 7), cp(pc::cp866("Канал 8"))) << "under the shadow";

  // Answered N: the screen as it was before the question.
  test::restart_machine();
  ASSERT_EQ(run_console(), -1);
  auto before = screen_cells();
  test::restart_machine();
  test::script_keys({keys::alt_x, 'n'});
  ASSERT_EQ(run_console(), -1);
  EXPECT_EQ(screen_cells(), before);
  EXPECT_FALSE(pc::cursor().visible());
}

TEST_F(console_screen_test, the_status_line) {
  winkit::init_screen();
  stationcfg::draw_status_line();
  std::string fill(80, char(0xB0));
  fill.replace(67, 12, "[Alt-X]=Quit");
  expect_runs({{23, 0, fill, 0x47}});
  winkit::open_window({0, 0, 0, 9}, winkit::border::none, 0x07, 0x07);
  EXPECT_EQ(pc::screen_text(0, 0, 10), std::string(10, ' ')) << "the fill is blank again afterwards";
}

TEST_F(console_screen_test, fatal_exits_leave_the_screen_and_say_why) {
  struct {
    int allocations;  // that succeed: the screen copy, title, parameters, bar, question, ...
    std::vector<uint16_t> keys;
    int code;
    const char* reason;
  } cases[] = {
      {0, {}, 3, "no memory for the copy of the screen"},
      {1, {}, 1, "a window could not be opened: no memory"},
      {2, {}, 1, "a window could not be opened: no memory"},
      {3, {}, 1, "the menu failed: no memory"},
      {4, {keys::down}, 1, "the menu failed: no memory"},  // a pull-down
      {4, {keys::alt_x}, 1, "a window could not be opened: no memory"},  // the exit question
  };
  for (const auto& c : cases) {
    test::restart_machine();
    for (int r = 0; r < pc::screen_rows; ++r)
      for (int col = 0; col < pc::screen_cols; ++col) pc::video_cell(r, col) = {'d', 0x07};
    for (uint16_t k : c.keys) test::script_keys({k});
    pc::fail_allocations_after(c.allocations);
    auto dos_screen = screen_cells();
    EXPECT_EQ(run_console(), c.code) << c.allocations;
    EXPECT_NE(stationcfg::fatal_reason().find(c.reason), std::string::npos) << stationcfg::fatal_reason();
    EXPECT_NE(stationcfg::fatal_reason().find("exit code " + std::to_string(c.code)), std::string::npos);
    if (c.allocations < 2) {
      EXPECT_EQ(screen_cells(), dos_screen) << "nothing drawn";
    }
  }
  test::restart_machine();
  test::script_keys({keys::alt_x, keys::enter});
  EXPECT_EQ(run_console(), 0);
  EXPECT_EQ(stationcfg::fatal_reason(), "") << "a normal end gives no reason";
}

}  // namespace
