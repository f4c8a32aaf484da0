// The station's side of a run, on the console's own code: the connection's search and its
// release at the end, the password exchange and the command runner, each under its hidden
// window on the machine's screen (nobody sees it: the machine has no terminal), so the line
// carries exactly the console's bytes with the console's waits. Each step is announced to the
// progress display with the console's nominal time for it.
#pragma once

#include <cstdint>
#include <string>

namespace stationctl {

enum exit_status : int {
  status_done = 0,
  status_usage = 1,
  status_no_station = 2,
  status_not_taken = 3,  // a command not confirmed or a value not taken
  status_wrong_password = 4,
};

// The nominal seconds of a connection, a password exchange and the end of the connection.
constexpr int connect_seconds = 27;
constexpr int unlock_seconds = 15;
constexpr int release_seconds = 9;

// The console as its shell starts it, without the menu: the screen saved, the title and
// parameter windows open, no station connected.
void start_console();

// "Соединить": true when a station answered; its report is then in stationcfg::param_table.
bool connect_station(const std::string& ports);
// "COM<n>" of the connected port.
std::string connected_port();
// The password (a field of six characters, blank-padded) as "Ввести пароль" sends it; the
// password line stays for the АОН toggle, which unlocks again after its restart, and is wiped
// by release_station. status_done when the station accepted it; otherwise the reason is set.
int unlock_station(const char* field, std::string& reason);
// run_commands under a progress step; true when the station confirmed every line.
bool run_list(const std::string& step, int16_t count, const char* const list[]);
// The release at the end, as the console's exit does it.
void release_station();

// The nominal seconds of a list: each line's echo, waits and reply, rounded.
int expected_seconds(int16_t count, const char* const list[]);

}  // namespace stationctl
