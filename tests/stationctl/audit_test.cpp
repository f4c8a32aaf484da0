// SPDX-License-Identifier: GPL-2.0-or-later
// The audit trail's file: only the owner's, never another file under a second name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stationctl/audit.h"
#include "tests/stationctl/ctl_files.h"
#include "tests/support/process_helpers.h"

namespace stationctl {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(audit_trail, a_file_with_a_second_name_is_refused_and_left_as_it_was) {
  test::scratch_dir dir("audit");
  // Someone else's file, and a name for it where the trail is expected.
  std::string other = dir.file("other"), trail = dir.file("audit.jsonl");
  test::write_text(other, "theirs\n");
  ASSERT_EQ(::link(other.c_str(), trail.c_str()), 0);
  audit_trail audit;
  std::string error;
  std::vector<std::string> warnings;
  EXPECT_FALSE(audit.open(trail, false, error, warnings));
  EXPECT_EQ(error, "the audit trail " + trail + " has 2 hard links, not one: it is also another file");
  audit.record("COM1", "", 0, 1, 2, "confirmed");
  EXPECT_EQ(test::file_text(other), "theirs\n");
}

struct mode_case {
  const char* what;
  mode_t before;  // 0: no file yet
  bool notice;
};

TEST(audit_trail, is_the_owners_alone_whether_it_is_made_or_was_there) {
  const mode_case cases[] = {
      {"new", 0, false},
      {"readable by all", 0644, true},
      {"writable by the group", 0620, true},
      {"already private", 0600, false},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.what);
    test::scratch_dir dir("audit");
    std::string trail = dir.file("audit.jsonl");
    if (c.before != 0) {
      test::write_text(trail, "{\"old\":1}\n");
      ASSERT_EQ(::chmod(trail.c_str(), c.before), 0);
    }
    audit_trail audit;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(audit.open(trail, false, error, warnings)) << error;
    EXPECT_EQ(mode_of(trail), 0600u);
    std::vector<std::string> expected;
    if (c.notice) {
      char was[8];
      std::snprintf(was, sizeof was, "%04o", unsigned(c.before));
      expected.push_back("notice: the audit trail " + trail + " had mode " + was + ": made 0600");
    }
    EXPECT_EQ(warnings, expected);
    if (c.before != 0) {
      EXPECT_EQ(test::file_text(trail), "{\"old\":1}\n") << "what was there stays";
    }
  }
}

}  // namespace
}  // namespace stationctl
