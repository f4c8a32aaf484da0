// SPDX-License-Identifier: GPL-2.0-or-later
// A terminating signal in the middle of an exchange with the station, ten runs for each signal
// and each exchange: every time the program dies of the signal, the user's terminal is cooked
// on its main screen again, and the serial device has its own settings back and is free.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

constexpr int runs = 10;

// Starts a program on the far end and brings it into an exchange; run varies where it stands
// when the signal comes. Returns the program once the exchange is under way.
using exchange_start = std::unique_ptr<test::pty_process> (*)(test::far_end& com1, int run, const std::string& dir);

// The console's search of the ports: the far end echoes the first (run % 5) characters of the
// probe, so the signal finds the console waiting for an echo at a different character each
// time (the first one unechoed included).
std::unique_ptr<test::pty_process> console_search(test::far_end& com1, int run, const std::string&) {
  auto p = std::make_unique<test::pty_process>(faults::in_pty("stationcfg", com1.path()));
  if (!p->wait_for_text(faults::console_ready)) return p;
  p->send(faults::console_connect);
  const size_t echoed = size_t(run % 5);
  for (size_t i = 0; i <= echoed; ++i) {
    if (!com1.read_at_least(i + 1, 10000)) return p;
    if (i < echoed) com1.send(com1.received().substr(i, 1));
  }
  return p;
}

// term after PgUp: the channel command has gone out and term waits for "OK".
std::unique_ptr<test::pty_process> term_waiting_for_ok(test::far_end& com1, int run, const std::string&) {
  auto p = std::make_unique<test::pty_process>(faults::in_pty("term", com1.path()));
  if (!p->wait_for_text(faults::term_ready)) return p;
  p->send(faults::key_page_up);
  // Odd runs have seen the station's echo of the command's start arrive meanwhile.
  if (com1.read_until("AT\"N101\r") && run % 2) com1.send("AT\"N1");
  return p;
}

// term sending Term.Ini: the signal comes while the first line is still leaving at 4800 baud.
std::unique_ptr<test::pty_process> term_sending(test::far_end& com1, int run, const std::string& dir) {
  (void)run;
  auto p = std::make_unique<test::pty_process>(faults::in_pty("term", com1.path(), {}, dir));
  if (!p->wait_for_text(faults::term_ready)) return p;
  p->send(faults::key_alt_s);
  com1.read_at_least(1);
  return p;
}

struct signal_case {
  std::string what;
  exchange_start start;
  int signal;
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.what; }

class faults_signals : public ::testing::TestWithParam<signal_case> {
 protected:
  static void SetUpTestSuite() { test::no_core_files(); }
};

TEST_P(faults_signals, terminal_and_device_are_back_after_every_run) {
  const signal_case& c = GetParam();
  test::scratch_dir dir("faults_signals");
  {
    std::ofstream ini(dir.file("Term.Ini"));
    ini << "AT&F E1 V1 Q0 X4 S0=0 S7=60 &C1 &D2 +MS=V34\n"
           "AT\"N5\n";
  }
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test::far_end com1;
    auto p = c.start(com1, run, dir.path());
    ASSERT_FALSE(com1.received().empty()) << "the exchange never started: " << p->screen_dump();
    EXPECT_TRUE(test::raw_settings(com1.settings())) << "the program has the device";
    ASSERT_FALSE(p->exited()) << p->screen_dump();

    kill(p->pid(), c.signal);
    ASSERT_EQ(p->wait_exit(), 128 + c.signal) << p->screen_dump();
    faults::expect_terminal_back(*p);
    EXPECT_TRUE(test::same_settings(com1.original(), com1.settings())) << "the serial device";
    EXPECT_TRUE(faults::device_free(com1.path()));
    if (HasFailure()) break;  // one run's story is enough
  }
}

// Each exchange with each signal.
std::vector<signal_case> all_cases() {
  const std::pair<const char*, exchange_start> exchanges[] = {
      {"console_search", console_search},
      {"term_waiting_for_ok", term_waiting_for_ok},
      {"term_sending", term_sending},
  };
  const std::pair<const char*, int> signals[] = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
  std::vector<signal_case> out;
  for (auto [exchange, start] : exchanges)
    for (auto [name, sig] : signals) out.push_back({std::string(exchange) + "_" + name, start, sig});
  return out;
}

INSTANTIATE_TEST_SUITE_P(exchanges, faults_signals, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<signal_case>& info) { return info.param.what; });

}  // namespace
