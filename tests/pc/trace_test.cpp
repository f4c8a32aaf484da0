// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace's file: only a regular file, never through a symbolic link, mode 0600.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/machine.h"
#include "pc/power.h"
#include "pc/trace.h"
#include "tests/support/process_helpers.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The machine powered on with PC_TRACE's path, as boot does; whether it traces.
bool trace_to(const std::string& path) {
  pc::machine_config config;
  config.clock = pc::clock_kind::virtual_clock;
  config.trace_path = path;
  pc::power_on(config);
  bool tracing = pc::tracing();
  pc::power_off();
  return tracing;
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(trace_file, a_link_is_not_followed_and_its_target_is_left_alone) {
  test::scratch_dir dir("trace_file");
  const std::string victim = dir.file("victim"), link = dir.file("trace");
  std::ofstream(victim) << "precious";
  chmod(victim.c_str(), 0644);
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_FALSE(trace_to(link));
  EXPECT_EQ(pc::trace_error(), "a symbolic link");
  EXPECT_EQ(contents(victim), "precious");
  EXPECT_EQ(mode_of(victim), 0644u);
}

// A device (here a pty of the test's own) is neither written to nor has its mode changed.
TEST(trace_file, a_device_or_fifo_is_refused_untouched) {
  test::scratch_dir dir("trace_file");
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  chmod(name, 0620);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {std::string(name), fifo}) {
    SCOPED_TRACE(path);
    const mode_t before = mode_of(path);
    EXPECT_FALSE(trace_to(path));
    EXPECT_EQ(pc::trace_error(), "not a regular file");
    EXPECT_EQ(mode_of(path), before);
  }
  close(master);
  close(slave);
}

TEST(trace_file, a_regular_file_is_created_or_truncated_with_mode_0600) {
  test::scratch_dir dir("trace_file");
  const std::string fresh = dir.file("fresh"), old = dir.file("old");
  std::ofstream(old) << "an earlier trace";
  chmod(old.c_str(), 0644);
  for (const std::string& path : {fresh, old}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(trace_to(path)) << pc::trace_error();
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(mode_of(path), 0600u);
  }
}

}  // namespace
