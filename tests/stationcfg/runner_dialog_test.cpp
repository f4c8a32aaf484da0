// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog patterns: the entry dialog's masks, keys and buffers, its window and fields on the
// screen, Alt-X from inside it; the notice's bell and waits; the connection pre-check.
#include <string>
#include <vector>

#include "stationcfg/command_texts.h"
#include "tests/stationcfg/runner_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::cp;
namespace sc = stationcfg;
namespace t = stationcfg::command_texts;
namespace keys = winkit::keys;

class dialog_test : public test::command_test {};

constexpr winkit::rect dialog_box{8, 20, 16, 60};
constexpr int first_field_row = 2, field_col = 5;
const auto prompt = pc::cp866("Введите что-нибудь");

struct field_spec {
  std::string_view mask;
  bool hidden = false;
};

// Runs an entry dialog with the fields on window rows 2, 3, ... and answers the buffers.
std::vector<std::string> run_dialog(const std::vector<field_spec>& specs) {
  std::vector<std::vector<char>> buffers;
  std::vector<sc::entry_field> fields;
  for (size_t i = 0; i < specs.size(); ++i) buffers.emplace_back(specs[i].mask.size() + 1, 'x');
  for (size_t i = 0; i < specs.size(); ++i)
    fields.push_back({first_field_row + int(i), field_col, specs[i].mask, specs[i].hidden, buffers[i].data()});
  const sc::prompt_line prompts[] = {{0, prompt}};
  sc::entry_dialog(dialog_box, prompts, fields);
  std::vector<std::string> out;
  for (auto& b : buffers) {
    EXPECT_EQ(b.back(), '\0') << "NUL-terminated at the field length";
    out.emplace_back(b.data());
  }
  return out;
}

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += char(b);
  return s;
}

TEST_F(dialog_test, typed_keys_give_the_buffers) {
  const uint16_t yo = 0xF0, small_yo = 0xF1, box_h = 0xC4, del_char = 0x7F, shade = 0xB0, bar = 0xB3;
  const uint16_t cap_a = 0x80, small_p = 0xAF, small_r = 0xE0, small_ya = 0xEF;
  struct {
    const char* what;
    std::vector<field_spec> fields;
    std::vector<uint16_t> keys;
    std::vector<std::string> buffers;
  } cases[] = {
      {"% takes digits and blanks", {{"%%%%"}}, {'1', 'a', ' ', '9', '-', keys::enter}, {"1 9 "}},
      {"# takes digits, and a blank", {{"####"}}, {'x', '7', ' ', '0', '.', keys::enter}, {"7 0 "}},
      {"* takes ASCII, А-п, р-я and ░-│, not Ё, ё, box lines or DEL",
       {{"********"}},
       {'a', yo, '~', small_yo, cap_a, box_h, small_p, del_char, small_r, small_ya, shade, bar, keys::enter},
       {bytes({'a', '~', 0x80, 0xAF, 0xE0, 0xEF, 0xB0, 0xB3})}},
      {"blanks fill the rest", {{"******"}}, {'a', keys::enter}, {"a     "}},
      {"an untouched field is blanks", {{"%%%"}}, {keys::enter}, {"   "}},
      {"a full field takes no more", {{"##"}}, {'1', '2', '3', keys::enter}, {"12"}},
      {"Enter moves on, and ends in the last field", {{"##"}, {"%"}}, {'1', keys::enter, '2', keys::enter}, {"1 ", "2"}},
      {"Ctrl-Enter ends in any field", {{"##"}, {"##"}, {"#"}}, {'4', keys::ctrl_enter}, {"4 ", "  ", " "}},
      {"Esc is ignored", {{"##"}}, {'1', keys::esc, '2', keys::enter}, {"12"}},
      {"a hidden field keeps what was typed", {{"******", true}}, {'s', 'e', 'c', keys::enter}, {"sec   "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    for (uint16_t k : c.keys) type({k});
    EXPECT_EQ(run_dialog(c.fields), c.buffers);
    EXPECT_EQ(test::scripted_keys_left(), 0);
  }
}

TEST_F(dialog_test, window_prompt_and_fields_on_the_screen) {
  auto& film = this->film();
  auto before = std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
  type("42");
  type({keys::enter});
  type("secret");
  type({keys::enter});
  EXPECT_EQ(run_dialog({{"%%"}, {"******", true}}), (std::vector<std::string>{"42", "secret"}));
  pc::safe_point();

  auto at = test::centred(dialog_box, 0, prompt);
  const auto* f = film.first_showing(at.row, at.col, cp(prompt));
  ASSERT_NE(f, nullptr);
  test::expect_window(*f, dialog_box, true, 0x1B, "entry dialog");
  EXPECT_EQ(f->attr(at.row, at.col), 0x1F);
  const int first = dialog_box.top + 1 + first_field_row, second = first + 1, col = dialog_box.left + 1 + field_col;
  // The field being edited in 0x7F, the other one in 0x7A.
  EXPECT_EQ(f->attr(first, col), 0x7F);
  EXPECT_EQ(f->attr(second, col), 0x7A);
  const auto* typed = film.first_showing(first, col, "42");
  ASSERT_NE(typed, nullptr);
  bool hidden_seen_editing = false;
  for (const auto& frame : film.frames) {
    EXPECT_EQ(frame.text(second, col, 6), "      ") << "the hidden field shows blanks only";
    hidden_seen_editing |= frame.attr(second, col) == 0x7F;
  }
  EXPECT_TRUE(hidden_seen_editing);
  EXPECT_EQ(std::vector<pc::cell>(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols), before)
      << "the window is gone";
}

TEST_F(dialog_test, alt_x_reaches_the_exit_question_from_inside_the_form) {
  auto& film = this->film();
  type({'1', keys::alt_x, 'n', '2', keys::enter});
  EXPECT_EQ(run_dialog({{"##"}}), std::vector<std::string>{"12"}) << "N goes back to the field";
  pc::safe_point();
  const std::string question = cp(pc::cp866("Хотите окончить работу ? "));
  EXPECT_EQ(film.shown(11, 29, question).size(), 1u);

  type({'3', keys::alt_x, 'y'});
  EXPECT_EQ(test::exit_code_of([] { run_dialog({{"##"}}); }), 0) << "Y ends the program";
}

TEST_F(dialog_test, the_notice_beeps_when_asked_and_waits_its_time) {
  const auto text = pc::cp866("Проверка");
  struct {
    const char* what;
    bool bell;
    sc::notice_wait wait;
    int64_t min_ms, max_ms;
  } cases[] = {
      {"2 s with a bell", true, sc::notice_seconds(2), 1950, 3000},
      {"600 ms without", false, sc::notice_ms(600), 600, 660},
      {"1 s", false, sc::notice_seconds(1), 950, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    auto& film = this->film();
    int beeps = pc::beep_count();
    sc::show_notice(sc::short_notice_box, sc::failure_attr, sc::failure_text_attr, text, c.bell, c.wait);
    pc::safe_point();
    EXPECT_EQ(pc::beep_count(), beeps + (c.bell ? 1 : 0));
    auto shown = test::notice_ms(film, sc::short_notice_box, text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GE(shown[0], c.min_ms);
    EXPECT_LE(shown[0], c.max_ms);
    auto at = test::centred(sc::short_notice_box, 1, text);
    const auto& f = *film.first_showing(at.row, at.col, cp(text));
    test::expect_window(f, sc::short_notice_box, true, sc::failure_attr, "notice");
    EXPECT_EQ(f.attr(at.row, at.col), sc::failure_text_attr);
  }
}

TEST_F(dialog_test, the_connection_pre_check) {
  auto& film = this->film();
  int beeps = pc::beep_count();
  EXPECT_FALSE(sc::check_connection());
  pc::safe_point();
  auto shown = test::notice_ms(film, sc::notice_box, t::connect_first);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0], 1950);
  EXPECT_LE(shown[0], 3000);
  EXPECT_EQ(pc::beep_count(), beeps) << "no bell";

  sc::link_up = 1;
  int64_t start = pc::now_us();
  EXPECT_TRUE(sc::check_connection());
  EXPECT_EQ(pc::now_us(), start);
}

TEST_F(dialog_test, field_values) {
  struct {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12}, {" 7", 7}, {"7 ", 7}, {"5 1", 5}, {"   ", 0}, {"", 0}, {"255", 255}, {"999", 999}, {"  0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::field_value(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
