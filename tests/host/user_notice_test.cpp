// SPDX-License-Identifier: GPL-2.0-or-later
// Notices from the wires: told once, into the port trace, and at once on standard error when
// that is not the screen the program draws on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/user_notice.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/trace.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_helpers.h"

namespace {

TEST(user_notice, told_once_on_standard_error_and_in_the_trace) {
  test::scratch_dir dir("user_notice");
  pc::machine_config config = test::virtual_machine();
  config.trace_path = dir.file("trace");
  pc::power_on(config);
  ::testing::internal::CaptureStderr();
  host::notice_user("tcp:example:1: cannot carry it");
  host::notice_user("tcp:example:1: cannot carry it");
  host::notices_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tcp:example:1: cannot carry it\n")
      << "no terminal taken: at once, and once";
  pc::trace_close();
  pc::power_off();
  std::ifstream in(dir.file("trace"));
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "0 note tcp:example:1: cannot carry it\n");
}

}  // namespace
