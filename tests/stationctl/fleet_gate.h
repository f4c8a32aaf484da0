// SPDX-License-Identifier: GPL-2.0-or-later
// The FIFO that fleet tests give the child fixture as gate=PATH.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_helpers.h"

namespace test {

// A FIFO the fixtures wait at (gate=PATH); the test holds it open for writing, and each byte
// it writes lets one fixture go.
struct fleet_gate {
  std::string path;
  int fd = -1;
  explicit fleet_gate(const test::scratch_dir& dir) : path(dir.file("gate")) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
  }
  ~fleet_gate() { ::close(fd); }
  void let_go(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char byte = 1;
      EXPECT_EQ(::write(fd, &byte, 1), 1);
    }
  }
};

}  // namespace test
