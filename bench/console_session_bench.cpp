// SPDX-License-Identifier: GPL-2.0-or-later
// stationcfg as a user runs it, in an 80x25 pty against the stationsim program over a pty, on
// the real clock:
// - the CPU it uses idle at its menu, and while it waits on the station (connecting is nothing
//   but the console's busy waits: echoes, reply silences, the pause after a reset);
// - the wall time of connecting and of a level change beside what the console's own waits
//   add up to: the nominal waits (360 ms an echoed character, 600 ms and two seconds of
//   silence after a reply, the pauses; a millisecond wait rounded up to whole steps of the
//   55 ms clock, as that clock moves only at a tick: 384 ms for 360), the same waits at their
//   shortest (a millisecond wait can end one clock step early, a wait of n seconds after n
//   pauses of 990 ms), and the nominal waits plus the station's own time (its restart, its
//   report at 4800 baud);
// - the bytes written to the user's terminal for the start screen and for each window.
// CPU is the child's time on a processor (/proc/PID/schedstat) over the measured stretch.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "stationsim/settings.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int give_up_ms = 120000;
constexpr double line_chars_per_s = 4800.0 / 10;  // 8N1 at 4800 baud

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Time a process has spent on a CPU so far, in seconds (the scheduler's count, in nanoseconds).
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  in >> ns;
  return double(ns) / 1e9;
}

// What the console's waits add up to, three ways (see the top of the file).
struct wait_model {
  static constexpr double clock_step = 65536.0 / 1193182;  // the DOS millisecond clock moves in ticks
  static constexpr double pause = 0.990;       // wait_seconds looks at the clock every 18 ticks
  double nominal = 0, shortest = 0, station = 0;

  void delay_ms(int ms) {
    const double steps = std::ceil(ms / 1000.0 / clock_step);
    nominal += steps * clock_step;
    shortest += (steps - 1) * clock_step;
  }
  void wait_seconds(int n) {
    nominal += n;
    shortest += n * pause;
  }
  // send_echoed: each character, then 360 ms before its echo is looked at.
  void send(int chars) {
    for (int i = 0; i < chars; ++i) delay_ms(360);
  }
  void flush_input() { delay_ms(120); }
  // read_reply after the reply's last character: 600 ms, then two seconds, of silence.
  void reply_silence() {
    delay_ms(600);
    wait_seconds(1);
    wait_seconds(1);
  }
  // The station's own time after the last echo, beyond the console's waits meanwhile.
  void station_time(double seconds, double overlapped) { station += std::max(0.0, seconds - overlapped); }
};

double transfer_seconds(size_t bytes) { return double(bytes) / line_chars_per_s; }

// What the station sends: its report framed by CR LF (after a restart), and the same followed
// by its "Ok" (for AT\S).
size_t report_bytes(bool locked) {
  return stationsim::report_text(stationsim::settings{}, locked, stationsim::call_state::searching).size() + 4;
}
constexpr size_t ok_bytes = 6;               // CR LF Ok CR LF
constexpr int reset_chars = 11;              // "ATZ1", five blanks, LF, CR
constexpr double station_restart_s = 1.0;    // stationsim's default --restart-ms

// Соединить with the station on COM1: the search notice, COM1's probe window, the probe reset
// and its report, the pause, the reset again and its report.
wait_model connect_model() {
  wait_model m;
  m.wait_seconds(1);
  m.wait_seconds(1);
  for (int exchange = 0; exchange < 2; ++exchange) {
    m.flush_input();
    m.send(reset_chars);
    if (exchange == 0) m.delay_ms(60);
    m.station_time(station_restart_s + transfer_seconds(report_bytes(true)), exchange == 0 ? 0.060 : 0.0);
    m.reply_silence();
    if (exchange == 0) m.wait_seconds(6);
  }
  return m;
}

// A level change as the command runner sends it: the level line, AT&W and AT\S, each with its
// flush, its echoed characters, 120 ms, one second, then the reply and its silence.
wait_model level_model(int level_line_chars) {
  wait_model m;
  const int chars[] = {level_line_chars, 6, 6};
  const size_t reply[] = {ok_bytes, ok_bytes, report_bytes(false) + ok_bytes};
  for (int i = 0; i < 3; ++i) {
    m.flush_input();
    m.send(chars[i]);
    m.delay_ms(120);
    m.wait_seconds(1);
    m.station_time(transfer_seconds(reply[i]), 0.120 + 1.0);
    m.reply_silence();
  }
  return m;
}

void report_against(benchmark::State& state, double measured, const wait_model& m, const char* what) {
  state.counters["wall_s"] = measured;
  state.counters["waits_nominal_s"] = m.nominal;
  state.counters["waits_shortest_s"] = m.shortest;
  state.counters["with_station_s"] = m.nominal + m.station;
  std::printf("%s: %.2f s measured; the console's waits %.2f s nominal, %.2f s at their shortest; "
              "with the station's restart and transfers %.2f s; measured over that %+.2f s\n",
              what, measured, m.nominal, m.shortest, m.nominal + m.station, measured - (m.nominal + m.station));
}

// stationsim on a pty and stationcfg in an 80x25 pty with COM1 on it.
struct session {
  test::station_process sim;
  std::unique_ptr<test::pty_process> console;

  session() {
    if (sim.pty_path().empty()) return;
    test::pty_process::options o;
    o.argv = {test::bin_path("stationcfg")};
    o.env = {{"TERM", "xterm-256color"}, {"COM1", sim.pty_path()}, {"COM2", "none"}, {"COM3", "none"},
             {"COM4", "none"}};
    console = std::make_unique<test::pty_process>(o);
  }
  bool shows(const std::string& text) const { return console->screen_dump().find(text) != std::string::npos; }
  bool wait_text(const std::string& text, int ms = 10000) { return console->wait_for_text(text, ms); }
  // Until the text has gone from the screen.
  bool wait_gone(const std::string& text, int ms) {
    test::deadline limit(ms);
    while (shows(text)) {
      if (limit.passed() || console->exited()) return false;
      console->pump(10);
    }
    return true;
  }
  // Until the program has written nothing for a while; the bytes written meanwhile.
  size_t settle() {
    size_t before = console->raw_output().size();
    for (size_t seen = before;;) {
      console->pump(250);
      if (console->raw_output().size() == seen) break;
      seen = console->raw_output().size();
    }
    return console->raw_output().size() - before;
  }
  // The bytes written to the terminal from the keys until shown() holds and the screen is still.
  size_t bytes_for(const std::string& keys, const std::function<bool()>& shown) {
    size_t before = console->raw_output().size();
    console->send(keys);
    test::deadline limit(10000);
    while (!shown() && !limit.passed()) console->pump(10);
    settle();
    return console->raw_output().size() - before;
  }
  // A station operation: from its keys until its progress window has closed.
  bool run(const std::string& keys) {
    console->send(keys);
    return wait_text("Отрабатывается команда", 15000) && wait_gone("Отрабатывается команда", give_up_ms);
  }
  void leave() {
    console->send("\x1bx");
    if (wait_text("Хотите окончить работу ?")) console->send("\r");
    console->wait_exit(30000);
  }
};

void console_idle_at_menu(benchmark::State& state) {
  for (auto _ : state) {
    session s;
    if (!s.console || !s.wait_text("Канал 15")) {
      state.SkipWithError("stationcfg did not start");
      break;
    }
    size_t start_screen = s.console->raw_output().size() + s.settle();
    constexpr double idle_s = 5.0;
    double cpu0 = cpu_seconds(s.console->pid());
    auto t0 = clock_type::now();
    s.console->pump(int(idle_s * 1000));
    double cpu = cpu_seconds(s.console->pid()) - cpu0, wall = seconds_since(t0);
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["start_screen_bytes"] = double(start_screen);

    // The windows a user opens at the menu, in the bytes each opening and closing writes.
    state.counters["pulldown_open_bytes"] = double(s.bytes_for("с", [&] { return s.shows("Разъединить"); }));
    state.counters["pulldown_close_bytes"] = double(s.bytes_for("\x1b", [&] { return !s.shows("Разъединить"); }));
    state.counters["exit_question_open_bytes"] =
        double(s.bytes_for("\x1bx", [&] { return s.shows("Хотите окончить работу ?"); }));
    state.counters["exit_question_close_bytes"] =
        double(s.bytes_for("n", [&] { return !s.shows("Хотите окончить работу ?"); }));
    std::printf("idle at the menu: %.2f%% of a core over %.1f s\n", 100.0 * cpu / wall, wall);
    s.leave();
  }
}

void console_connect(benchmark::State& state) {
  for (auto _ : state) {
    session s;
    if (!s.console || !s.wait_text("Канал 15")) {
      state.SkipWithError("stationcfg did not start");
      break;
    }
    s.settle();
    double cpu0 = cpu_seconds(s.console->pid());
    auto t0 = clock_type::now();
    // "Соединение", "Соединить": from the keys until the working window closes on the report.
    bool found = s.run("сс") && s.shows("RS-100");
    double wall = seconds_since(t0), cpu = cpu_seconds(s.console->pid()) - cpu0;
    if (!found) {
      state.SkipWithError("the station was not found");
      break;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    std::printf("waiting on the station: %.2f%% of a core over %.1f s\n", 100.0 * cpu / wall, wall);
    report_against(state, wall, connect_model(), "connecting");
    s.leave();
  }
}

void console_level_change(benchmark::State& state) {
  for (auto _ : state) {
    session s;
    if (!s.console || !s.wait_text("Канал 15") || !s.run("сс") || !s.shows("RS-100")) {
      state.SkipWithError("the station was not found");
      break;
    }
    s.console->send("кв");
    if (!s.wait_text("Введите пароль") || !s.run("123456\r") || !s.shows("ОТКРЫТ")) {
      state.SkipWithError("the password was not taken");
      break;
    }
    s.console->send("кр");
    if (!s.wait_text("Введите новый уровень передачи")) {
      state.SkipWithError("no level dialog");
      break;
    }
    // From Enter in the dialog until the progress window closes on the new report: the line is
    // "ATS25=", the three field characters, LF, CR.
    double cpu0 = cpu_seconds(s.console->pid());
    auto t0 = clock_type::now();
    bool done = s.run("77\r");
    double wall = seconds_since(t0), cpu = cpu_seconds(s.console->pid()) - cpu0;
    if (!done) {
      state.SkipWithError("the level change did not end");
      break;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    report_against(state, wall, level_model(6 + 3 + 2), "a level change");
    s.leave();
  }
}

BENCHMARK(console_idle_at_menu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(console_connect)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(console_level_change)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
