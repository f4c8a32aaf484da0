// SPDX-License-Identifier: GPL-2.0-or-later
// Profiles on disk: written by replacing, never by rewriting in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stationctl/profile_file.h"
#include "tests/support/process_helpers.h"

namespace stationctl {
namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  ::closedir(d);
  return out;
}

TEST(profile_file, replaces_the_old_file_whole_and_leaves_no_temporary_file) {
  test::scratch_dir dir("profile");
  std::string path = dir.file("station.profile");
  std::string error;
  ASSERT_TRUE(write_file_atomically(path, "old\n", error)) << error;
  // A reader that has the old file open keeps reading the old one: the new one is another file.
  int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_file_atomically(path, "new text\n", error)) << error;
  char buf[32];
  ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), "old\n");

  std::string text;
  ASSERT_TRUE(read_file(path, text, error)) << error;
  EXPECT_EQ(text, "new text\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"station.profile"});
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(profile_file, says_why_it_cannot_write_or_read) {
  test::scratch_dir dir("profile");
  std::string error;
  EXPECT_FALSE(write_file_atomically(dir.file("missing/p"), "x", error));
  EXPECT_EQ(error, dir.file("missing/p") + ": the folder " + dir.file("missing") + " cannot be used: there is no such file");
  std::string text;
  EXPECT_FALSE(read_file(dir.file("none"), text, error));
  EXPECT_EQ(error, dir.file("none") + ": there is no such file");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A folder that passes every look (it is there, a folder, writable by its mode) but takes no
// new file is found before the station is called, not after.
TEST(profile_file, a_folder_that_takes_no_new_file_is_refused_before_writing) {
  std::string error;
  EXPECT_FALSE(check_write_target("/proc/x.profile", error));
  EXPECT_EQ(error.rfind("/proc/x.profile: the folder /proc does not take a new file: ", 0), 0u) << error;
  test::scratch_dir dir("profile");
  EXPECT_TRUE(check_write_target(dir.file("p.profile"), error)) << error;
  EXPECT_TRUE(names_in(dir.path()).empty()) << "the file made to try is gone";
}

}  // namespace
}  // namespace stationctl
