// SPDX-License-Identifier: GPL-2.0-or-later
// Line noise: a station whose bytes are replaced by random ones at a rate, a station at another
// speed, and random bytes straight from the device. The programs do not crash, their commands
// fail with their own messages, and they still leave cleanly. (Under the sanitizer build the
// same runs check that nothing is written outside a buffer.)
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

using faults::in_pty;
using faults::wait_until;

// Where the station is: in the program (COM1=sim:...) or stationsim on a pty.
struct station_at {
  std::string sim_options;                // COM1=sim:<this> when station_args is empty
  std::vector<std::string> station_args;  // stationsim options, served on a new pty
};

// The COM1 value for a station, starting stationsim when it serves on a pty.
std::string com1_for(const station_at& at, std::unique_ptr<test::station_process>& station) {
  if (at.station_args.empty()) return "sim:" + at.sim_options;
  station = std::make_unique<test::station_process>(at.station_args);
  return station->pty_path();
}

// ---- the console ------------------------------------------------------------------------------

struct console_case {
  const char* what;
  station_at station;
  // The console must have said at least one of these; empty: any outcome will do, a
  // connection with a garbled report included.
  std::vector<const char*> said;
};

void PrintTo(const console_case& c, std::ostream* os) { *os << c.what; }

class faults_console_noise : public ::testing::TestWithParam<console_case> {};

TEST_P(faults_console_noise, the_search_fails_in_the_consoles_own_words_and_it_leaves_cleanly) {
  const console_case& c = GetParam();
  std::unique_ptr<test::station_process> station;
  const std::string com1 = com1_for(c.station, station);
  ASSERT_FALSE(com1.empty());
  test::pty_process p(in_pty("stationcfg", com1));
  ASSERT_TRUE(p.wait_for_text(faults::console_ready)) << p.screen_dump();

  faults::screen_watch watch(p, {faults::console_not_found, faults::console_no_answer, faults::console_given_up,
                                 faults::console_model});
  p.send(faults::console_connect);
  ASSERT_TRUE(wait_until(p, [&] { return watch.look().find(faults::console_working) != std::string::npos; }, 15000))
      << p.screen_dump();
  ASSERT_TRUE(wait_until(p, [&] { return watch.look().find(faults::console_working) == std::string::npos; }, 180000))
      << "the search ends: " << p.screen_dump();
  // Keys are read again only at the menu: the exit question shows the console is back there.
  p.send(faults::key_alt_x);
  ASSERT_TRUE(wait_until(p, [&] { return watch.look().find("Хотите окончить работу ?") != std::string::npos; }, 15000))
      << p.screen_dump();

  if (!c.said.empty()) {
    bool any = false;
    for (const char* m : c.said) any = any || watch.seen(m);
    EXPECT_TRUE(any) << "seen: " << watch.list() << "\n" << p.screen_dump();
    EXPECT_FALSE(watch.seen(faults::console_model)) << "no report from a line this bad";
  }
  p.send("y");
  EXPECT_EQ(p.wait_exit(30000), 0) << p.screen_dump();
  faults::expect_terminal_back(p);
}

const console_case console_cases[] = {
    {"every_byte_replaced", {"garbage=1,seed=7", {}}, {faults::console_not_found}},
    {"station_at_9600", {"baud=9600", {}}, {faults::console_not_found}},
    {"station_at_1200_7E1", {"baud=1200,format=7E1", {}}, {faults::console_not_found}},
    {"a_third_replaced", {"garbage=0.3,seed=3", {}}, {faults::console_not_found, faults::console_given_up}},
    {"one_in_twenty_replaced", {"garbage=0.05,seed=12", {}}, {}},
    {"pty_every_byte_replaced", {"", {"--garbage", "1", "--seed", "5"}}, {faults::console_not_found}},
    {"pty_station_at_9600", {"", {"--baud", "9600"}}, {faults::console_not_found}},
    {"pty_one_in_ten_replaced", {"", {"--garbage", "0.1", "--seed", "2"}}, {}},
};

INSTANTIATE_TEST_SUITE_P(lines, faults_console_noise, ::testing::ValuesIn(console_cases),
                         [](const ::testing::TestParamInfo<console_case>& info) { return std::string(info.param.what); });

// A connection that came through the noise (this seed's noise lets the probe and the report
// through): the next command meets the same line.
TEST(faults_console_noise_commands, commands_over_a_noisy_line_fail_in_the_consoles_own_words) {
  test::pty_process p(in_pty("stationcfg", "sim:garbage=0.05,seed=11"));
  ASSERT_TRUE(p.wait_for_text(faults::console_ready)) << p.screen_dump();
  p.send(faults::console_connect);
  ASSERT_TRUE(p.wait_for_text(faults::console_model, 90000)) << p.screen_dump();
  ASSERT_TRUE(wait_until(p, [&] { return p.screen_dump().find(faults::console_working) == std::string::npos; }, 30000));
  faults::screen_watch watch(p, {faults::console_no_answer, "Неверный пароль", "Команда НЕ отработалась",
                                 "Станция УЖЕ распаролена", faults::console_given_up});
  // "Ввести пароль": the line, its echo and the answer all cross the noise.
  p.send("кв");
  ASSERT_TRUE(p.wait_for_text("Введите пароль", 10000)) << p.screen_dump();
  p.send("123456\r");
  ASSERT_TRUE(wait_until(p, [&] { return watch.look().find(faults::console_working) != std::string::npos; }, 15000))
      << p.screen_dump();
  ASSERT_TRUE(wait_until(p, [&] { return watch.look().find(faults::console_working) == std::string::npos; }, 120000))
      << p.screen_dump();
  // Its notice comes once the progress window has closed.
  EXPECT_TRUE(wait_until(p, [&] { watch.look(); return watch.seen_any(); }, 5000))
      << "the console said what became of the command: " << p.screen_dump();
  EXPECT_EQ(faults::leave_console(p), 0) << p.screen_dump();
  faults::expect_terminal_back(p);
}

// ---- term -------------------------------------------------------------------------------------

struct term_case {
  const char* what;
  station_at station;
};

void PrintTo(const term_case& c, std::ostream* os) { *os << c.what; }

class faults_term_noise : public ::testing::TestWithParam<term_case> {};

// PgUp's channel command gets no "OK" through the noise: term's own box says so.
TEST_P(faults_term_noise, the_channel_command_is_not_answered_and_term_says_so) {
  const term_case& c = GetParam();
  std::unique_ptr<test::station_process> station;
  const std::string com1 = com1_for(c.station, station);
  ASSERT_FALSE(com1.empty());
  test::pty_process p(in_pty("term", com1));
  ASSERT_TRUE(p.wait_for_text(faults::term_ready)) << p.screen_dump();
  p.send(faults::key_page_up);
  ASSERT_TRUE(p.wait_for_text(faults::term_no_response)) << p.screen_dump();
  p.send("\r");
  ASSERT_TRUE(wait_until(p, [&] { return p.screen_dump().find(faults::term_no_response) == std::string::npos; }, 5000));
  EXPECT_EQ(faults::leave_term(p), 0) << p.screen_dump();
  faults::expect_terminal_back(p);
}

const term_case term_cases[] = {
    {"every_byte_replaced", {"garbage=1,seed=7", {}}},
    {"station_at_9600", {"baud=9600", {}}},
    {"pty_every_byte_replaced", {"", {"--garbage", "1", "--seed", "9"}}},
};

INSTANTIATE_TEST_SUITE_P(lines, faults_term_noise, ::testing::ValuesIn(term_cases),
                         [](const ::testing::TestParamInfo<term_case>& info) { return std::string(info.param.what); });

// Random bytes from the device, escape sequences and all, go through term's screen; term is
// still there for its keys afterwards and leaves cleanly.
TEST(faults_term_noise_bytes, random_bytes_from_the_device) {
  test::far_end com1;
  test::pty_process p(in_pty("term", com1.path()));
  ASSERT_TRUE(p.wait_for_text(faults::term_ready)) << p.screen_dump();
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  // 2 KiB: at term's 4800 bit/s the line brings it in about four seconds.
  for (int chunk = 0; chunk < 4; ++chunk) {
    std::string noise(512, '\0');
    for (char& ch : noise) ch = char(byte(random));
    com1.send(noise);
    p.pump(10);
  }
  // Whatever sequence the noise left open ends here; then plain text shows again.
  com1.send("\x1b[0m\x18\r\nafter the noise");
  EXPECT_TRUE(p.wait_for_text("after the noise", 20000)) << p.screen_dump();
  ASSERT_FALSE(p.exited()) << p.screen_dump();
  EXPECT_EQ(faults::leave_term(p), 0) << p.screen_dump();
  faults::expect_terminal_back(p);
}

}  // namespace
