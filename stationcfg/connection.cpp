// SPDX-License-Identifier: GPL-2.0-or-later
// The connection: the search of COM1-COM4, the release, the release at exit, their windows.
#include "stationcfg/connection.h"

#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "serial/port.h"
#include "serial/timing.h"
#include "stationcfg/access_commands.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "stationcfg/way_out.h"
#include "winkit/winkit.h"

namespace stationcfg {

namespace {

constexpr uint8_t frame_attr = 0x1B;         // light cyan on blue
constexpr uint8_t text_attr = 0x1F;          // white on blue
constexpr uint8_t failure_attr = 0x4B;       // light cyan on red
constexpr uint8_t failure_text_attr = 0x4F;  // white on red
constexpr uint8_t bel = 0x07;

constexpr winkit::rect search_box{10, 25, 14, 50};
constexpr winkit::rect working_box{10, 25, 14, 60};
constexpr winkit::rect probe_box{11, 30, 13, 55};
constexpr winkit::rect not_found_box{10, 25, 14, 50};
constexpr winkit::rect lost_box{10, 25, 14, 50};

constexpr int text_row = 1;
constexpr int probe_col = 5;
constexpr int probe_number_col = probe_col + int(com_probe_label.size());

constexpr int16_t first_port = 1, last_port = 4;
constexpr char no_handshake = 'D', no_parity = 'N', no_xon_xoff = 'D';
constexpr int16_t one_stop_bit = 1;

constexpr int32_t search_notice_seconds = 1;
constexpr int32_t probe_window_seconds = 1;
constexpr int32_t settle_seconds = 6;          // after the probe, and between resends while searching
constexpr int32_t release_resend_seconds = 1;  // between resends while releasing
constexpr int32_t release_pause_seconds = 5;
constexpr int32_t release_end_seconds = 1;
constexpr int32_t leave_seconds = 1;
constexpr int32_t lost_seconds = 2;
constexpr int16_t not_found_units = 10;
constexpr int16_t leave_units = 10;

// Opens a message window with the shadow of every message window; the program ends with exit
// code 1 when the kit cannot open it.
int open_message(const winkit::rect& box, winkit::border style, uint8_t attr) {
  int handle = winkit::open_window(box, style, attr, attr);
  if (!handle) exit_on_error(exit_window_failed);
  add_shadow();
  return handle;
}

int open_working_window() {
  int handle = open_message(working_box, winkit::border::double_line, frame_attr);
  winkit::print_centred(text_row, text_attr, text_working);
  return handle;
}

void show_probe_window(int16_t port) {
  open_message(probe_box, winkit::border::single, frame_attr);
  winkit::print_at(0, probe_col, text_attr, com_probe_label);
  winkit::print_at(0, probe_number_col, text_attr, std::to_string(port));
  wait_seconds(probe_window_seconds);
  winkit::close_window();
}

// Tells the user that a repetition was given up and the line let go.
void show_connection_lost() {
  open_message(lost_box, winkit::border::double_line, failure_attr);
  winkit::print_centred(text_row, failure_text_attr, text_connection_lost);
  winkit::write_char(bel);
  wait_seconds(lost_seconds);
  winkit::close_window();
}

// send_command(cmd_reset) until the station takes it, pausing after each failure; false when
// the user pressed Esc or reset_attempts_max sends have failed.
bool send_reset_until_taken(int working, int32_t pause_seconds) {
  for (int attempt = 1;; ++attempt) {
    if (send_command(cmd_reset)) return true;
    if (attempt == reset_attempts_max || escape_pressed()) return false;
    show_attempt(working, attempt + 1, text_attr);
    wait_seconds(pause_seconds);
    if (escape_pressed()) return false;
  }
}

// A password is kept only while the connection that accepted it lasts.
void forget_connection() {
  link_up = 0;
  unlocked = 0;
  forget_password();
}

// Whether this machine's exit list holds the line release. The mark travels inside the entry
// and clears the flag when the entry goes: run at an exit, or dropped with its machine.
bool exit_release_listed = false;
struct exit_release_mark {
  ~exit_release_mark() { exit_release_listed = false; }
};

void release_line_at_exit() {
  if (!hooked) return;
  release_port();
  forget_connection();
}

}  // namespace

void release_port() {
  drop_dtr();
  disable_port();
  unhook_port();
}

void guard_line_at_exit() {
  if (exit_release_listed) return;
  exit_release_listed = true;
  pc::at_exit([mark = std::make_shared<exit_release_mark>()] { release_line_at_exit(); });
}

void find_station() {
  // A second connection never hooks a port twice: the connected one goes first.
  if (link_up) {
    release_port();
    forget_connection();
  }
  guard_line_at_exit();

  open_message(search_box, winkit::border::double_line, frame_attr);
  winkit::print_centred(text_row, text_attr, text_searching);
  wait_seconds(search_notice_seconds);
  winkit::close_window();

  int working = open_working_window();
  bool found = false, lost = false;
  for (com_number = first_port; com_number <= last_port; ++com_number) {
    show_probe_window(int16_t(com_number));
    select_port(int16_t(com_number));
    if (!install_com()) continue;
    open_com(line_speed, no_handshake, no_parity, one_stop_bit, no_xon_xoff);
    raise_dtr();
    flush_input(reply_buf);
    if (!send_echoed(cmd_reset)) {
      release_port();
      continue;
    }
    delay_ms(delay_unit);
    read_reply(reply_buf);
    wait_seconds(settle_seconds);
    flush_input(reply_buf);
    if (!send_reset_until_taken(working, settle_seconds)) {
      release_port();
      lost = true;
      break;
    }
    read_reply(reply_buf);
    parse_report(reply_buf);
    show_params();
    found = true;
    break;
  }
  winkit::activate_window(working);
  winkit::close_window();

  if (found) {
    link_up = 1;
    return;
  }
  com_number = 0;
  forget_connection();
  if (lost) {
    show_connection_lost();
    return;
  }
  open_message(not_found_box, winkit::border::double_line, frame_attr);
  winkit::print_centred(text_row, text_attr, text_not_found);
  delay_ms(int16_t(delay_unit * not_found_units));
  winkit::close_window();
}

void release_station() {
  if (link_up != 1) return;
  int working = open_working_window();
  auto give_up = [&] {
    winkit::activate_window(working);
    winkit::close_window();
    forget_connection();
    release_port();
    show_connection_lost();
  };

  flush_input(reply_buf);
  if (!send_reset_until_taken(working, release_resend_seconds)) return give_up();
  read_reply(reply_buf);
  wait_seconds(release_pause_seconds);
  flush_input(reply_buf);
  if (!send_reset_until_taken(working, release_resend_seconds)) return give_up();
  read_reply(reply_buf);
  parse_report(reply_buf);
  show_params();
  wait_seconds(release_end_seconds);
  flush_input(reply_buf);
  winkit::activate_window(working);
  winkit::close_window();

  forget_connection();
  release_port();
}

void leave_station() {
  open_working_window();
  flush_input(reply_buf);
  if (send_command(cmd_reset)) wait_seconds(leave_seconds);
  delay_ms(int16_t(delay_unit * leave_units));
  read_reply(reply_buf);
  winkit::close_window();
  release_port();
}

}  // namespace stationcfg
