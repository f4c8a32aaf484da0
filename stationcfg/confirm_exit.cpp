// SPDX-License-Identifier: GPL-2.0-or-later
// The exit question of Alt-X and "Выход".
#include "stationcfg/handlers.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/texts.h"
#include "winkit/winkit.h"

namespace stationcfg {

namespace {

constexpr winkit::rect question_box{10, 26, 13, 55};
constexpr uint8_t question_attr = 0x4A;  // light green on red
constexpr int answer_row = 3, answer_col = 15;

}  // namespace

void confirm_exit() {
  // Held while the question is up, so that Alt-X cannot ask it a second time.
  winkit::hot_key_list hot_keys = winkit::take_hot_keys();
  if (!winkit::open_window(question_box, winkit::border::none, question_attr, question_attr))
    exit_on_error(exit_window_failed);
  add_shadow();
  winkit::print_centred(1, question_attr, texts::exit_question);
  winkit::print_centred(2, question_attr, texts::exit_keys);
  winkit::flush_keys();
  winkit::show_cursor();
  winkit::set_window_cursor(answer_row, answer_col);
  if (winkit::prompt_key("YN", 'Y') == 'Y') {
    if (link_up) leave_station();
    shut_down();
  }
  winkit::hide_cursor();
  winkit::give_hot_keys(std::move(hot_keys));
  winkit::close_window();
}

}  // namespace stationcfg
