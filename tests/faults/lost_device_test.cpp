// SPDX-License-Identifier: GPL-2.0-or-later
// A device that goes away in the middle of a session (its pty's other end closed, as when a
// USB adapter is pulled) and comes back at the same path: the program keeps running with the
// port silent, the console says the station does not answer through its own windows, and the
// wire opens the path again and sets the device up as before.
#include <signal.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/programs.h"
#include "tests/support/process_helpers.h"

namespace {

using faults::in_pty;
using faults::wait_until;

// Lines of a station's log that hold text.
int log_lines_with(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Takes the device away with its path: a link left pointing at a vanished pty would lead the
// wire to the next pty given that number, another test's perhaps.
void take_away(const test::scratch_dir& dir, const std::string& link, test::far_end& device) {
  ASSERT_TRUE(test::repoint_link(link, dir.file("absent")));
  device.hang_up();
}

TEST(faults_lost_device, term_keeps_running_and_takes_the_device_back_when_it_returns) {
  test::scratch_dir dir("faults_lost");
  const std::string link = dir.file("com1");
  test::far_end first, second;
  ASSERT_TRUE(test::repoint_link(link, first.path()));
  test::pty_process p(in_pty("term", link));
  ASSERT_TRUE(p.wait_for_text(faults::term_ready)) << p.screen_dump();
  first.send("first device\r\n");
  ASSERT_TRUE(p.wait_for_text("first device")) << p.screen_dump();

  take_away(dir, link, first);
  p.send("lost");
  p.pump(300);
  ASSERT_FALSE(p.exited()) << "no crash: " << p.screen_dump();
  EXPECT_TRUE(p.wait_for_text(faults::term_ready)) << "term's screen stays: " << p.screen_dump();

  ASSERT_TRUE(test::repoint_link(link, second.path()));
  ASSERT_TRUE(wait_until(p, [&] { return test::raw_settings(second.settings()); }, 5000))
      << "the wire opened the path again";
  termios now = second.settings();
  EXPECT_EQ(cfgetospeed(&now), speed_t(B4800)) << "term's speed set up again";
  EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));

  second.send("second device\r\n");
  EXPECT_TRUE(p.wait_for_text("second device")) << p.screen_dump();
  p.send("typed on");
  EXPECT_TRUE(second.read_until("typed on")) << second.received();
  EXPECT_EQ(second.received().find("lost"), std::string::npos) << "what was typed while it was gone did not wait";

  EXPECT_EQ(faults::leave_term(p), 0);
  faults::expect_terminal_back(p);
  EXPECT_TRUE(test::same_settings(second.original(), second.settings())) << "the device that came back";
}

// Gone for good: the way out has no device to put back and still gives the terminal back.
TEST(faults_lost_device, term_leaves_cleanly_while_its_device_is_gone) {
  test::scratch_dir dir("faults_lost");
  const std::string link = dir.file("com1");
  test::far_end com1;
  ASSERT_TRUE(test::repoint_link(link, com1.path()));
  test::pty_process p(in_pty("term", link));
  ASSERT_TRUE(p.wait_for_text(faults::term_ready)) << p.screen_dump();
  take_away(dir, link, com1);
  p.send(faults::key_page_up);  // a command that waits for an answer that cannot come
  EXPECT_TRUE(p.wait_for_text(faults::term_no_response)) << p.screen_dump();
  p.send("\r");
  EXPECT_EQ(faults::leave_term(p), 0) << p.screen_dump();
  faults::expect_terminal_back(p);
}

TEST(faults_lost_device, the_console_reports_the_station_gone_and_connects_again_when_it_is_back) {
  test::scratch_dir dir("faults_lost");
  const std::string link = dir.file("com1"), log = dir.file("station.log");
  auto station = std::make_unique<test::station_process>();
  ASSERT_FALSE(station->pty_path().empty());
  ASSERT_TRUE(test::repoint_link(link, station->pty_path()));
  test::pty_process p(in_pty("stationcfg", link));
  ASSERT_TRUE(p.wait_for_text(faults::console_ready)) << p.screen_dump();
  p.send(faults::console_connect);
  ASSERT_TRUE(p.wait_for_text(faults::console_model, 60000)) << p.screen_dump();
  ASSERT_TRUE(wait_until(p, [&] { return p.screen_dump().find(faults::console_working) == std::string::npos; }, 10000));

  // The station goes while connected, and its path with it (see take_away); the console's
  // next command finds no one there.
  ASSERT_TRUE(test::repoint_link(link, dir.file("absent")));
  const std::string lost_pty = station->pty_path();
  EXPECT_EQ(station->stop(SIGTERM), 0);
  station.reset();
  p.send(faults::console_disconnect);
  ASSERT_TRUE(p.wait_for_text(faults::console_no_answer, 20000)) << p.screen_dump();
  p.send(faults::key_esc_alone);  // give up rather than wait through every attempt
  ASSERT_TRUE(p.wait_for_text(faults::console_given_up, 20000)) << p.screen_dump();
  ASSERT_TRUE(wait_until(p, [&] { return p.screen_dump().find(faults::console_given_up) == std::string::npos; }, 10000))
      << "the console is back at its menu: " << p.screen_dump();

  // A station at the same path again: the console finds it and talks to it. Its pty has a
  // number of its own, as a replugged adapter is a device again: the lost pty's number, given
  // to the next pty made, is never taken by the wire again.
  std::vector<int> held;
  for (int tries = 0; tries < 64; ++tries) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    held.insert(held.end(), {master, slave});
    if (name == lost_pty) break;
  }
  station = std::make_unique<test::station_process>(std::vector<std::string>{"--log", log});
  ASSERT_FALSE(station->pty_path().empty());
  ASSERT_TRUE(test::repoint_link(link, station->pty_path()));
  p.send(faults::console_connect);
  // The probe and its report came through, both ways (the second reset goes out only after
  // every character of the first came back).
  EXPECT_TRUE(wait_until(p, [&] { return log_lines_with(log, "ATZ1") >= 2; }, 60000)) << p.screen_dump();
  EXPECT_TRUE(wait_until(p, [&] { return p.screen_dump().find(faults::console_working) == std::string::npos; }, 20000));
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find(faults::console_no_answer), std::string::npos) << screen;
  EXPECT_EQ(screen.find(faults::console_not_found), std::string::npos) << screen;
  EXPECT_NE(screen.find(faults::console_model), std::string::npos) << screen;

  EXPECT_EQ(faults::leave_console(p), 0);
  for (int fd : held) close(fd);
  faults::expect_terminal_back(p);
}

}  // namespace
