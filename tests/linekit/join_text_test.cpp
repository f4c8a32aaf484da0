// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linekit/join_text.h"

namespace {

using linekit::join_text;

TEST(join_text, texts_one_after_the_other) {
  char buf[80];
  std::string code = "2";
  EXPECT_EQ(join_text(buf, "TERM: Couldn't open ", "COM1", " using ", "COM2", " -- ABORTING\n\n"), buf);
  EXPECT_STREQ(buf, "TERM: Couldn't open COM1 using COM2 -- ABORTING\n\n");
  join_text(buf, "Error code = ", code, "\n\n");
  EXPECT_STREQ(buf, "Error code = 2\n\n");
  join_text(buf);
  EXPECT_STREQ(buf, "");
}

TEST(join_text, the_destination_bounds_the_copy) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  join_text(buf, "abcd", "efgh", "ijkl");
  EXPECT_STREQ(buf, "abcdefg");
  char guard[4] = {'a', 'b', 'c', 'd'};
  join_text(guard, 0, {"zz"});
  EXPECT_EQ(guard[0], 'a') << "a destination of no bytes is left alone";
}

}  // namespace
