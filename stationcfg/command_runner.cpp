// SPDX-License-Identifier: GPL-2.0-or-later
// The command runner, the notice, the entry dialog and the connection pre-check.
#include "stationcfg/command_runner.h"

#include <string.h>

#include <algorithm>

#include "serial/timing.h"
#include "stationcfg/command_texts.h"
#include "stationcfg/connection.h"
#include "stationcfg/params.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "winkit/winkit.h"

namespace stationcfg {

namespace {

namespace t = command_texts;

constexpr uint8_t bel = 0x07;
constexpr uint8_t field_attr = 0x7A;          // light green on light grey
constexpr uint8_t field_editing_attr = 0x7F;  // white on light grey
constexpr int text_row = 1;                   // the window row of a notice's text

constexpr int16_t settle_units = 2;      // after every line, before anything is read
constexpr int32_t restart_seconds = 6;   // the station restarting after cmd_reset
constexpr int32_t reply_seconds = 1;     // before the reply to an ordinary line is read
constexpr int32_t refusal_seconds = 2;
constexpr int32_t failure_seconds = 2;
constexpr uint8_t failure_mark = '!';    // a line that was not echoed
constexpr int16_t mark_units = 1;        // how long the mark stands

void open_framed(const winkit::rect& box, uint8_t attr) {
  if (!winkit::open_window(box, winkit::border::double_line, attr, attr)) exit_on_error(exit_window_failed);
  add_shadow();
}

void wait_for(notice_wait wait) {
  if (wait.in_seconds)
    wait_seconds(wait.amount);
  else
    delay_ms(int16_t(wait.amount));
}

// The run itself, under the progress window; 0 at the first line that fails.
int16_t send_all(int16_t count, const char* const commands[], int progress) {
  int16_t result = 1;
  for (int16_t i = 0; i < count; ++i) {
    const char* line = commands[i];
    flush_input(reply_buf);
    result = send_command(line);
    if (result == 0) {
      winkit::activate_window(progress);
      winkit::write_char(failure_mark);
      // Long enough for the screen to show it before the window closes.
      delay_ms(int16_t(mark_units * delay_unit));
      break;
    }
    delay_ms(int16_t(settle_units * delay_unit));
    if (line == cmd_reset) {
      // Whatever the station prints while it restarts goes with the next flush.
      wait_seconds(restart_seconds);
      continue;
    }
    wait_seconds(reply_seconds);
    read_reply(reply_buf);
    if (classify_reply(reply_buf) != 1) {
      result = 0;
      break;
    }
    if (line == cmd_report) {
      parse_report(reply_buf);
      show_params();
    }
  }
  return result;
}

}  // namespace

void show_notice(const winkit::rect& box, uint8_t window_attr, uint8_t text_attr, std::string_view text,
                 bool bell, notice_wait wait) {
  open_framed(box, window_attr);
  winkit::print_centred(text_row, text_attr, text);
  if (bell) winkit::write_char(bel);
  wait_for(wait);
  winkit::close_window();
}

void entry_dialog(const winkit::rect& box, std::span<const prompt_line> prompts, std::span<const entry_field> fields) {
  open_framed(box, info_attr);
  winkit::form form = winkit::begin_form(field_attr, field_editing_attr);
  for (const prompt_line& p : prompts) winkit::print_centred(p.row, info_text_attr, p.text);
  for (const entry_field& f : fields) winkit::add_field(form, f.row, f.col, f.mask, f.hidden, f.buffer);
  // With Escape handling off the form ends only by Enter or Ctrl-Enter; the buffers were
  // blanked by add_field, so a form that could not be read leaves them blank.
  winkit::read_form(form);
  // The form's own copy of the texts may hold a password.
  for (winkit::form_field& f : form.fields) wipe(f.text.data(), f.text.size());
  winkit::close_window();
}

int field_value(const char* text) {
  while (*text == ' ') ++text;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

bool check_connection() {
  if (link_up == 1) return true;
  show_notice(notice_box, info_attr, info_text_attr, t::connect_first, false, notice_seconds(refusal_seconds));
  return false;
}

int open_progress_window() {
  open_framed(progress_box, info_attr);
  winkit::print_centred(text_row, info_text_attr, text_working);
  return winkit::active_window();
}

int16_t run_commands(int16_t count, const char* const commands[]) {
  if (link_up == 1 && unlocked == 1) {
    int progress = open_progress_window();
    int16_t result = send_all(count, commands, progress);
    winkit::activate_window(progress);
    winkit::close_window();
    if (result == 0)
      show_notice(short_notice_box, failure_attr, failure_text_attr, t::command_failed, true,
                  notice_seconds(failure_seconds));
    return result;
  }
  if (link_up == 0)
    show_notice(notice_box, info_attr, info_text_attr, t::connect_first, true, notice_seconds(refusal_seconds));
  if (unlocked == 0)
    show_notice(notice_box, info_attr, info_text_attr, t::password_first, true, notice_seconds(refusal_seconds));
  return 1;
}

void compose_line(char* out, size_t size, std::initializer_list<std::string_view> parts) {
  if (size == 0) return;
  size_t n = 0;
  for (std::string_view part : parts) {
    size_t take = std::min(part.size(), size - 1 - n);
    std::copy_n(part.data(), take, out + n);
    n += take;
  }
  out[n] = '\0';
}

void wipe(void* buffer, size_t size) { explicit_bzero(buffer, size); }

}  // namespace stationcfg
