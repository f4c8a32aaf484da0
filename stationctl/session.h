// SPDX-License-Identifier: GPL-2.0-or-later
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
  status_audit_failed = 5,  // the station was changed, but the audit trail could not be written
  // 128 + N: ended by signal N between its steps, the station let go as the console does.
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
// How a list ended.
enum class list_result {
  confirmed,      // the station confirmed every line
  not_confirmed,  // a line failed; the rest was not sent
  cut,            // a signal came between two lines: the rest was not sent
  not_sent,       // a signal came before the first line
};
// run_commands under a progress step, one line at a time so that a signal or a stop takes
// effect between two lines and never in the middle of one. The runner's steps for a line are
// the same whether it is given a list or one line: the wire sees the same bytes and waits.
list_result run_list(const std::string& step, int16_t count, const char* const list[]);
// How many lines of the list run last (or being run) the station has confirmed.
int16_t list_lines_confirmed();

// The ending signal that asks the run to stop at its next step (a second one ends the program
// at once), or 0.
int interruption();
// "SIGINT" and the like.
std::string signal_name(int sig);
// A stop signal noted since the last step stops the program here, between two steps.
void stop_if_asked();

// Makes sure the report in stationcfg::param_table is one the station wrote whole: while it is
// not, the report is asked for again (the console's report request, also on a locked station),
// at most report_rereads_max times. False with the reason naming what could not be read, or
// when a signal came.
constexpr int report_rereads_max = 3;
bool make_report_readable(std::string& reason);
// The release at the end, as the console's exit does it.
void release_station();

// The nominal seconds of a list: each line's echo, waits and reply, rounded.
int expected_seconds(int16_t count, const char* const list[]);

}  // namespace stationctl
