// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl and the files it is given: only regular files are read or written, what is
// anything else is said in words before the station is called, a saved profile keeps or takes
// the right mode, and an audit trail that cannot be written is never silent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>

#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_process.h"
#include "tests/support/process_helpers.h"

namespace test {
namespace {

constexpr int run_ms = 180000;
// What is refused before the station is called ends at once: a connection alone takes 27 s.
constexpr int refused_ms = 5000;

struct file_case {
  std::string what;
  std::vector<std::string> args;  // after --line
  std::string said;               // the last line on standard error
};

// Each case in a process of its own, all at once; each must end at once with status 1 and
// its reason, having called no station.
void expect_refused_at_once(const std::vector<file_case>& cases, const std::map<std::string, std::string>& env = {}) {
  std::vector<std::unique_ptr<ctl_process>> runs;
  for (const file_case& c : cases) {
    std::vector<std::string> args = {"--line", "sim"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    runs.push_back(std::make_unique<ctl_process>(args, env));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(runs[i]->finish(refused_ms), 1) << runs[i]->err();
    EXPECT_EQ(runs[i]->last_err_line(), cases[i].said);
    EXPECT_EQ(runs[i]->progress(), "") << "no station was called";
  }
}

TEST(stationctl_files, save_refuses_anything_but_a_regular_file_or_a_new_one_before_connecting) {
  scratch_dir dir("stationctl-files");
  std::string fifo = dir.file("fifo"), link = dir.file("link"), out_link = dir.file("stdout"), folder = dir.file("d");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_text(dir.file("target"), "kept\n");
  ASSERT_EQ(symlink("target", link.c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/fd/1", out_link.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::vector<file_case> cases = {
      {"FIFO", {"save", fifo}, "stationctl: " + fifo + " is a FIFO; only a regular file (or a new one) is written"},
      {"link", {"save", link}, "stationctl: " + link + " is a symbolic link; only a regular file (or a new one) is written"},
      {"link to standard output", {"save", out_link},
       "stationctl: " + out_link + " is a symbolic link; only a regular file (or a new one) is written"},
      {"directory", {"save", folder}, "stationctl: " + folder + " is a directory; only a regular file (or a new one) is written"},
      {"missing folder", {"save", dir.file("none/p")},
       "stationctl: " + dir.file("none/p") + ": the folder " + dir.file("none") + " cannot be used: there is no such file"},
  };
  // A device node can be made only with the privilege to make one.
  std::string device = dir.file("null");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"device", {"save", device},
                     "stationctl: " + device + " is a character device; only a regular file (or a new one) is written"});
  expect_refused_at_once(cases);
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_text(dir.file("target")), "kept\n");
  if (lstat(device.c_str(), &st) == 0) {
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(stationctl_files, audit_password_and_profile_must_be_regular_files_and_a_fifo_never_hangs) {
  scratch_dir dir("stationctl-files");
  std::string fifo = dir.file("fifo"), profile = dir.file("p"), pw = dir.file("pw"), audit = dir.file("audit");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_text(profile, "tx_level = 200\n");
  write_text(pw, "123456\n");
  ASSERT_EQ(chmod(pw.c_str(), 0600), 0);
  ASSERT_EQ(symlink("audit", dir.file("audit-link").c_str()), 0);
  write_text(dir.file("long-pw"), std::string(300, 'x') + "\n");
  expect_refused_at_once({
      {"audit FIFO", {"--audit", fifo, "--password-file", pw, "apply", profile},
       "stationctl: the audit trail " + fifo + " is a FIFO, not a regular file"},
      {"audit device", {"--audit", "/dev/full", "--password-file", pw, "apply", profile},
       "stationctl: the audit trail /dev/full is a character device, not a regular file"},
      {"audit through a link", {"--audit", dir.file("audit-link"), "--password-file", pw, "apply", profile},
       "stationctl: the audit trail " + dir.file("audit-link") + " is a symbolic link, not a regular file"},
      {"password FIFO", {"--audit", audit, "--password-file", fifo, "apply", profile},
       "stationctl: cannot read the password: " + fifo + " is a FIFO, not a regular file"},
      {"password directory", {"--audit", audit, "--password-file", dir.path(), "apply", profile},
       "stationctl: cannot read the password: " + dir.path() + " is a directory, not a regular file"},
      {"password too long", {"--audit", audit, "--password-file", dir.file("long-pw"), "apply", profile},
       "stationctl: " + dir.file("long-pw") + ": cannot read the password: its first line is longer than 255 bytes"},
      {"profile FIFO", {"--audit", audit, "--password-file", pw, "apply", fifo},
       "stationctl: " + fifo + " is a FIFO, not a regular file"},
  });
}

TEST(stationctl_files, a_password_others_can_read_and_an_audit_folder_others_can_write_are_warned_of) {
  scratch_dir dir("stationctl-files");
  std::string open_folder = dir.file("open"), pw = dir.file("pw");
  ASSERT_EQ(mkdir(open_folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open_folder.c_str(), 0777), 0);
  write_text(pw, "123456\n");
  ASSERT_EQ(chmod(pw.c_str(), 0644), 0);
  std::string audit = open_folder + "/audit";
  // No station on the line: the run ends soon after the warnings.
  ctl_process set({"--line", "none", "--audit", audit, "--password-file", pw, "set", "tx_level=200"});
  EXPECT_EQ(set.finish(run_ms), 2) << set.err();
  EXPECT_NE(set.err().find("stationctl: warning: the audit trail's folder " + open_folder + " can be written by others\n"),
            std::string::npos)
      << set.err();
  EXPECT_NE(set.err().find("stationctl: warning: the password file " + pw + " can be read by others\n"),
            std::string::npos)
      << set.err();
}

TEST(stationctl_files, a_saved_profile_keeps_the_mode_it_had_and_a_new_one_follows_the_umask) {
  scratch_dir dir("stationctl-files");
  std::string kept = dir.file("kept.profile"), fresh = dir.file("new.profile");
  write_text(kept, "# old\n");
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  mode_t old_mask = umask(027);
  ctl_process over({"--line", "sim", "save", kept});
  ctl_process made({"--line", "sim", "save", fresh});
  umask(old_mask);
  ASSERT_EQ(over.finish(run_ms), 0) << over.err();
  ASSERT_EQ(made.finish(run_ms), 0) << made.err();
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(file_text(kept).find("tx_level = 128\n"), std::string::npos);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(stationctl_files, an_audit_line_that_cannot_be_written_is_said_and_is_status_five) {
  scratch_dir dir("stationctl-files");
  std::string audit = dir.file("audit");
  ctl_process set({"--line", "sim", "--audit", audit, "--json", "set", "tx_level=200"}, {{"STATION_PASSWORD", "123456"}});
  // As a full disk would refuse it: no byte more may go into any file.
  rlimit none{0, 0};
  ASSERT_EQ(prlimit(set.pid(), RLIMIT_FSIZE, &none, nullptr), 0);
  EXPECT_EQ(set.finish(run_ms), 5) << set.err();
  EXPECT_EQ(set.out(), "{\"schema\":1,\"status\":5,\"changed\":[\"tx_level\"],\"sent\":[],\"failed\":[]}\n");
  EXPECT_EQ(set.last_err_line(), "stationctl: the audit trail could not be written (" + audit +
                                     ": the file is too large): the changes were made, with no record of them");
  EXPECT_EQ(file_text(audit), "");
}

}  // namespace
}  // namespace test
