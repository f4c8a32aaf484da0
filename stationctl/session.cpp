// The station's side of a run.
#include "stationctl/session.h"

#include <cstring>

#include "stationcfg/access_commands.h"
#include "stationcfg/command_runner.h"
#include "stationcfg/handlers.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "stationctl/progress.h"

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

bool run_list(const std::string& step, int16_t count, const char* const list[]) {
  progress_step(step, expected_seconds(count, list));
  return stationcfg::run_commands(count, list) == 1;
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
