// SPDX-License-Identifier: GPL-2.0-or-later
// The station's side of a run.
#include "stationctl/session.h"

#include <string.h>

#include <cstring>
#include <vector>

#include "host/signals.h"
#include "serial/timing.h"
#include "stationcfg/access_commands.h"
#include "stationcfg/command_runner.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "stationctl/progress.h"
#include "stationctl/report_check.h"

namespace stationctl {

namespace {

// Every character waits for its echo; then an ordinary line has 2 units, 1 s and the reply's
// 2.6 s of silence, the restart line 2 units and the 6 s restart.
constexpr int echo_ms_per_char = 400;
constexpr int line_ms = 4000;
constexpr int reset_line_ms = 6000;

}  // namespace

void start_console() {
  stationcfg::start_up();
  stationcfg::open_console_windows();
}

bool connect_station(const std::string& ports) {
  progress_step("connecting " + ports, connect_seconds);
  stationcfg::find_station();
  if (stationcfg::link_up != 1) return false;
  progress_port(connected_port());
  return true;
}

std::string connected_port() { return "COM" + std::to_string(stationcfg::com_number); }

int unlock_station(const char* field, std::string& reason) {
  progress_step("unlocking", unlock_seconds);
  stationcfg::set_password_line(field);
  switch (stationcfg::send_password()) {
    case stationcfg::password_answer::accepted: return status_done;
    case stationcfg::password_answer::wrong: reason = "wrong password"; return status_wrong_password;
    case stationcfg::password_answer::already_unlocked: reason = "the station was unlocked already"; break;
    case stationcfg::password_answer::not_taken: reason = "the station did not take the password line"; break;
  }
  return status_not_taken;
}

namespace {
int16_t lines_confirmed = 0;
}  // namespace

list_result run_list(const std::string& step, int16_t count, const char* const list[]) {
  lines_confirmed = 0;
  // Looked at before the step is announced: a signal that follows the announcement finds the
  // first line under way.
  stop_if_asked();
  if (interruption()) return list_result::not_sent;
  progress_step(step, expected_seconds(count, list));
  for (int16_t i = 0; i < count; ++i) {
    if (i > 0) {
      stop_if_asked();
      if (interruption()) return list_result::cut;
    }
    if (stationcfg::run_commands(1, &list[i]) != 1) return list_result::not_confirmed;
    ++lines_confirmed;
  }
  return list_result::confirmed;
}

int16_t list_lines_confirmed() { return lines_confirmed; }

int interruption() { return host::signals_caught(); }

std::string signal_name(int sig) {
  const char* abbrev = ::sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

void stop_if_asked() {
  // No terminal of ours to give back or take again: the station waits where a line ended.
  if (int sig = host::signals_stop_noted()) host::signals_stop(sig, -1);
}

namespace {

// The report request. An unlocked station gets it from the runner; a locked one takes it too,
// and the runner, which refuses a locked station, is followed step by step: the flush, the
// echoed line, 2 units and a second, the reply, which must say "Ok".
bool request_report() {
  const char* const report[] = {stationcfg::cmd_report};
  if (stationcfg::unlocked == 1) return run_list("reading report", 1, report) == list_result::confirmed;
  progress_step("reading report", expected_seconds(1, report));
  stationcfg::flush_input(stationcfg::reply_buf);
  if (stationcfg::send_command(stationcfg::cmd_report) != 1) return false;
  delay_ms(int16_t(2 * stationcfg::delay_unit));
  wait_seconds(1);
  stationcfg::read_reply(stationcfg::reply_buf);
  if (stationcfg::classify_reply(stationcfg::reply_buf) != 1) return false;
  stationcfg::parse_report(stationcfg::reply_buf);
  stationcfg::show_params();
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

bool make_report_readable(std::string& reason) {
  for (int rereads = 0;; ++rereads) {
    std::vector<std::string> unreadable = unreadable_parameters();
    if (unreadable.empty()) return true;
    stop_if_asked();
    if (interruption()) return false;
    if (rereads == report_rereads_max) {
      reason = "the station's report could not be read whole after " + std::to_string(report_rereads_max + 1) +
               " tries (a noisy line?); unreadable: " + joined(unreadable);
      return false;
    }
    request_report();
  }
}

void release_station() {
  progress_step("releasing " + connected_port(), release_seconds);
  stationcfg::leave_station();
  stationcfg::link_up = 0;
  stationcfg::forget_password();
}

int expected_seconds(int16_t count, const char* const list[]) {
  int total_ms = 0;
  for (int16_t i = 0; i < count; ++i)
    total_ms += (list[i] == stationcfg::cmd_reset ? reset_line_ms : line_ms) + echo_ms_per_char * int(std::strlen(list[i]));
  return (total_ms + 500) / 1000;
}

}  // namespace stationctl
