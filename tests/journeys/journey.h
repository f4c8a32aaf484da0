// SPDX-License-Identifier: GPL-2.0-or-later
// Whole journeys through the built programs, as a user makes them: stationcfg and term in an
// 80x25 pty against the stationsim program over a real kernel tty (or through ser2net over
// TCP), on the real clock. The console's own waits make a command line cost seconds, so every
// step waits on the screen with a deadline of its own, and what each step shows is checked at
// the cells where it must appear.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/rfc2217_wire.h"
#include "tests/support/console_driver.h"
#include "tests/support/file_news.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace journeys {

// The console driver and the rest of the process helpers, as the journeys' own words.
using namespace test;

// ---- the station --------------------------------------------------------------------------

// stationsim on a new pty, logging every command line it receives into a scratch directory.
class station {
 public:
  station();
  const std::string& pty_path() const { return sim_.pty_path(); }
  // The command lines logged so far, without their time stamps (password lines masked).
  std::vector<std::string> lines() const;
  int count(const std::string& line) const;

 private:
  test::scratch_dir dir_{"journey_station"};
  std::string log_;
  test::station_process sim_;
};

// Raw settings at speed: a device for ser2net to serve, as a test holds it.
termios raw_at(speed_t speed);

// ---- ser2net ------------------------------------------------------------------------------

// ser2net serving a serial device on 127.0.0.1, as a raw TCP port or through its Telnet
// accepter with RFC 2217, from a generated configuration; stopped when it goes. ok() is false
// with the reason in problem() when it cannot be started (missing, or not listening in time).
class ser2net {
 public:
  enum class accepter { raw_tcp, rfc2217 };
  // settings: the connector's, which ser2net gives the device ("4800n81", as the station's).
  explicit ser2net(const std::string& device, accepter kind = accepter::raw_tcp,
                   const std::string& settings = "4800n81");
  ~ser2net();
  ser2net(const ser2net&) = delete;
  ser2net& operator=(const ser2net&) = delete;
  bool ok() const { return port_ > 0; }
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }

 private:
  test::scratch_dir dir_{"journey_ser2net"};
  pid_t pid_ = -1;
  int port_ = 0;
  std::string problem_;
};

// A client of a server on 127.0.0.1 that connects and holds the connection while it lives
// (another program on a network serial port).
class held_connection {
 public:
  explicit held_connection(int port);
  ~held_connection();
  held_connection(const held_connection&) = delete;
  held_connection& operator=(const held_connection&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// An RFC 2217 wire in the test's own process, fed as the machine feeds it (read when poll finds
// it readable, what it received taken, and appended to received when given) until done
// holds, up to ms; false on time-out.
bool feed_wire(host::rfc2217_wire& wire, const std::function<bool()>& done, int ms = 5000,
               std::string* received = nullptr);

// ---- pyserial's PortManager ----------------------------------------------------------------

// An RFC 2217 server written elsewhere: pyserial's serial.rfc2217.PortManager (Debian's
// python3-serial) on 127.0.0.1, serving a fake port that logs every setting made on it
// (tests/journeys/port_manager_server.py), whose carrier follows DTR; it starts at 2400 baud,
// 7 data bits, even parity, 2 stop bits and XON/XOFF flow control. Stopped when it goes.
// ok() is false with the reason in problem() when it cannot be started.
class port_manager {
 public:
  port_manager();
  ~port_manager();
  port_manager(const port_manager&) = delete;
  port_manager& operator=(const port_manager&) = delete;
  bool ok() const { return port_ > 0; }
  const std::string& problem() const { return problem_; }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  // What happened to the port so far, a line each: "connection N", "set NAME VALUE",
  // "data HEX", "closed".
  std::vector<std::string> log() const;
  // What the server printed (Python's complaints).
  std::string output() const;
  // Waits up to ms for the log to grow; false on time-out.
  bool wait_for_log(int ms) const { return log_news_ && log_news_->wait_for_more(ms); }

 private:
  test::scratch_dir dir_{"journey_port_manager"};
  pid_t pid_ = -1;
  int port_ = 0;
  std::string problem_;
  std::unique_ptr<test::file_news> log_news_;
};

}  // namespace journeys
