// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX host loop: what a look and a wait find on pipes, and a wait's deadline.
#include "host/posix_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "host/waitable_fd.h"

namespace {

struct pipe_pair {
  int fds[2] = {-1, -1};
  pipe_pair() { EXPECT_EQ(pipe(fds), 0); }
  ~pipe_pair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void close_writer() {
    close(fds[1]);
    fds[1] = -1;
  }
};

TEST(posix_loop, a_look_says_which_descriptors_are_readable_or_hung_up) {
  pc::host_loop& loop = host::posix_loop();
  pipe_pair quiet, with_data, hung;
  ASSERT_EQ(write(with_data.fds[1], "x", 1), 1);
  hung.close_writer();
  std::vector<pc::watched> list{{host::fd_waitable(quiet.fds[0])}, {pc::no_waitable},
                                {host::fd_waitable(with_data.fds[0])}, {host::fd_waitable(hung.fds[0])}};
  ASSERT_TRUE(loop.look(list));
  struct expected {
    bool readable, hung_up;
  };
  const std::array<expected, 4> want{{{false, false}, {false, false}, {true, false}, {false, true}}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list[i].readable, want[i].readable) << "entry " << i;
    EXPECT_EQ(list[i].hung_up, want[i].hung_up) << "entry " << i;
  }
  std::vector<pc::watched> nothing{{pc::no_waitable}};
  EXPECT_FALSE(loop.look(nothing)) << "a list of nothing has nothing ready";
}

TEST(posix_loop, a_wait_ends_at_its_deadline_or_when_a_descriptor_is_ready) {
  pc::host_loop& loop = host::posix_loop();
  pipe_pair p;
  std::vector<pc::watched> list{{host::fd_waitable(p.fds[0])}};
  const int64_t deadline = loop.now_ns() + 2000000;
  EXPECT_FALSE(loop.wait(list, deadline));
  EXPECT_GE(loop.now_ns(), deadline) << "the wait lasted until its deadline";
  EXPECT_FALSE(list[0].readable);

  ASSERT_EQ(write(p.fds[1], "x", 1), 1);
  const int64_t before = loop.now_ns();
  EXPECT_TRUE(loop.wait(list, pc::host_loop::forever)) << "no deadline: until the descriptor is ready";
  EXPECT_TRUE(list[0].readable);
  EXPECT_LT(loop.now_ns() - before, 1000000000) << "ready at once";
}

}  // namespace
