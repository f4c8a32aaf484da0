// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/json_schema.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace test {

namespace {

bool write_all(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace

::testing::AssertionResult matches_schema(const std::string& text, const std::string& definition) {
  // The text goes through a file, so that the validator's messages never wait behind it.
  char in_path[] = "/tmp/json_schema_XXXXXX";
  int in = ::mkstemp(in_path);
  if (in < 0) return ::testing::AssertionFailure() << "cannot make a file for the JSON";
  ::unlink(in_path);
  bool written = write_all(in, text) && ::lseek(in, 0, SEEK_SET) == 0;
  int err[2];
  if (!written || ::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in);
    return ::testing::AssertionFailure() << "cannot hand the JSON over";
  }
  const std::string source = KIRSA_SOURCE_DIR;
  const std::string schema = source + "/share/kirsa/stationctl-1.schema.json";
  const std::string script = source + "/tests/support/check_json.py";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execl(KIRSA_PYTHON3, KIRSA_PYTHON3, script.c_str(), schema.c_str(), definition.c_str(), (char*)nullptr);
    std::fprintf(stderr, "cannot run %s\n", KIRSA_PYTHON3);
    ::_exit(127);
  }
  ::close(in);
  ::close(err[1]);
  std::string said;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buf, size_t(n));
  }
  ::close(err[0]);
  int status = -1;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
    return ::testing::AssertionFailure() << "cannot run the validator";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not " << definition << " JSON of the schema:\n" << said << "in:\n" << text;
}

}  // namespace test
