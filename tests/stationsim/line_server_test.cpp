// SPDX-License-Identifier: GPL-2.0-or-later
// The station's serve loop on a socket pair, driven by a clock of the test's own: it takes
// from the kernel no faster than its line speed, however much the client has written.
#include "stationsim/line_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

struct socket_line {
  int fds[2] = {-1, -1};  // the station's end, the client's end
  socket_line() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  }
  ~socket_line() {
    close(fds[0]);
    close(fds[1]);
  }
  // Writes flat out until the kernel takes no more; what it took.
  size_t flood() const {
    std::string block(4096, 'x');
    size_t total = 0;
    for (ssize_t n; (n = write(fds[1], block.data(), block.size())) > 0;) total += size_t(n);
    return total;
  }
  size_t unread() const {
    int n = 0;
    ioctl(fds[0], FIONREAD, &n);
    return size_t(n);
  }
};

TEST(line_server, reads_a_flooding_client_at_the_line_speed_only) {
  stationsim::station_config config;
  config.format.baud = 9600;
  const int64_t char_us = stationsim::char_time_us(config.format);
  socket_line line;
  stationsim::engine station(config);
  stationsim::line_server server(line.fds[0], station, config.format, false);
  const size_t written = line.flood();
  ASSERT_GT(written, 20000u);
  std::string error;
  // However often the loop steps, one second brings one second's characters at most (and a
  // FIFO's worth of slack); the rest stays in the kernel.
  for (int64_t now = 0; now <= 1000000; now += 250)
    for (int again = 0; again < 4; ++again) ASSERT_TRUE(server.step(now, error)) << error;
  const size_t taken = written - line.unread();
  const size_t one_second = size_t(1000000 / char_us);
  EXPECT_GE(taken, one_second);
  EXPECT_LE(taken, one_second + size_t(stationsim::rx_fifo_chars));
  // Held back, it does not wait for input (always there) but for its next character time.
  EXPECT_FALSE(server.wants_input());
  EXPECT_GT(server.next_step_us(), 1000000);
  EXPECT_LE(server.next_step_us(), 1000000 + char_us);
}

TEST(line_server, a_client_that_reads_nothing_leaves_its_queues_bounded) {
  stationsim::station_config config;
  config.format.baud = 115200;
  socket_line line;
  int small = 4096;
  setsockopt(line.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  stationsim::engine station(config);
  stationsim::line_server server(line.fds[0], station, config.format, false);
  std::string error;
  // Sixty seconds of a client writing flat out and never reading its echoes: the echoes the
  // kernel will not take wait in a queue that stops growing, and the loop is never told to wake for something already due
  // (which would spin it at a full core).
  for (int64_t now = 0; now <= 60000000; now += 1000) {
    line.flood();
    ASSERT_TRUE(server.step(now, error)) << error;
    ASSERT_GT(server.next_step_us(), now);
  }
  EXPECT_TRUE(server.wants_output());
  EXPECT_LE(server.queued(), stationsim::tx_pending_max);
}

}  // namespace
