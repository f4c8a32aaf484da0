// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/process_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/pty_process.h"

namespace test {

int deadline::left_ms() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  return left > 0 ? int(left) : 0;
}

bool ends_within(pid_t pid, int ms) {
  int fd = int(syscall(SYS_pidfd_open, pid, 0));  // glibc 2.36's pidfd_open is not declared for C++
  if (fd < 0 && errno == ESRCH) return true;  // gone already (one that is not the test's child)
  if (fd < 0) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  pollfd p{fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  close(fd);
  return n > 0;
}

int exit_status_within(pid_t pid, int ms) {
  int st;
  if (!ends_within(pid, ms) || waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

termios fresh_pty_settings() {
  int m, s;
  termios t{};
  if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(s, &t);
    close(m);
    close(s);
  }
  return t;
}

termios cooked_device_settings() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VMIN] = 1;
  t.c_cc[VINTR] = 3;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

::testing::AssertionResult same_settings(const termios& expected, const termios& actual) {
  std::string diff;
  auto field = [&](const char* name, unsigned long want, unsigned long got) {
    if (want == got) return;
    char text[96];
    std::snprintf(text, sizeof text, " %s %#lo instead of %#lo;", name, got, want);
    diff += text;
  };
  field("c_iflag", expected.c_iflag, actual.c_iflag);
  field("c_oflag", expected.c_oflag, actual.c_oflag);
  field("c_cflag", expected.c_cflag, actual.c_cflag);
  field("c_lflag", expected.c_lflag, actual.c_lflag);
  field("input speed", cfgetispeed(&expected), cfgetispeed(&actual));
  field("output speed", cfgetospeed(&expected), cfgetospeed(&actual));
  field("VMIN", expected.c_cc[VMIN], actual.c_cc[VMIN]);
  field("VTIME", expected.c_cc[VTIME], actual.c_cc[VTIME]);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "settings differ:" << diff;
}

termios raw_device_settings() {
  termios t{};
  cfmakeraw(&t);
  return t;
}

bool raw_settings(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

void no_core_files() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// ---- far_end --------------------------------------------------------------------------------

far_end::far_end(const termios& settings) {
  char name[128];
  termios t = settings;
  if (openpty(&master_, &slave_, name, &t, nullptr) != 0) throw std::runtime_error("openpty failed");
  path_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Programs the test starts later must not hold the pair open: closing it is how a test
  // makes the device go away.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &original_);
}

far_end::~far_end() { hang_up(); }

termios far_end::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void far_end::send(const std::string& bytes) {
  size_t done = 0;
  deadline limit(5000);
  while (done < bytes.size() && master_ >= 0 && !limit.passed()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, 20);
  }
  EXPECT_EQ(done, bytes.size()) << "the device took every byte";
}

bool far_end::read_once(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[512];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  got_.append(buf, size_t(n));
  return true;
}

bool far_end::read_until(const std::string& want, int timeout_ms) {
  deadline limit(timeout_ms);
  while (got_.find(want) == std::string::npos) {
    if (limit.passed()) return false;
    read_once(std::min(limit.left_ms(), 20));
  }
  return true;
}

bool far_end::read_at_least(size_t n, int timeout_ms) {
  deadline limit(timeout_ms);
  while (got_.size() < n) {
    if (limit.passed()) return false;
    read_once(std::min(limit.left_ms(), 20));
  }
  return true;
}

const std::string& far_end::received(int ms, const std::string& want) {
  deadline limit(ms);
  while ((want.empty() || got_.find(want) == std::string::npos) && !limit.passed())
    read_once(std::min(limit.left_ms(), 20));
  return got_;
}

size_t far_end::read_for(int ms) {
  size_t before = got_.size();
  deadline limit(ms);
  while (!limit.passed()) read_once(std::min(limit.left_ms(), 20));
  return got_.size() - before;
}

void far_end::hang_up() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

void exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {bin_path(program)};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// ---- station_process ------------------------------------------------------------------------

station_process::station_process(const std::vector<std::string>& options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    std::vector<std::string> args = options;
    args.push_back("--pty");
    exec_program("stationsim", args);
  }
  close(out[1]);
  out_ = out[0];
  std::string line;
  deadline limit(10000);
  while (line.find('\n') == std::string::npos && !limit.passed()) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, limit.left_ms()) <= 0) break;
    char buf[256];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  if (line.find('\n') != std::string::npos) path_ = line.substr(0, line.find('\n'));
}

station_process::~station_process() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

int station_process::stop(int sig, int timeout_ms) {
  if (pid_ <= 0 || reaped_) return -1;
  kill(pid_, sig);
  int status = exit_status_within(pid_, timeout_ms);
  reaped_ = status >= 0;
  return status;
}

// ---- files ----------------------------------------------------------------------------------

scratch_dir::scratch_dir(const std::string& what) {
  std::string pattern = (std::filesystem::temp_directory_path() / (what + ".XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// ---- programs in a pty ----------------------------------------------------------------------

pty_process::options program_in_pty(const std::string& program, const std::string& com1,
                                    const std::vector<std::string>& args, const std::string& cwd) {
  pty_process::options o;
  o.argv = {bin_path(program)};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"TERM", "xterm-256color"}, {"COM1", com1}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.cwd = cwd;
  return o;
}

pty_process::options with_line_before(pty_process::options how, const std::string& line) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '" + line + "\\n'; exec \"$0\" \"$@\""};
  argv.insert(argv.end(), how.argv.begin(), how.argv.end());
  how.argv = argv;
  return how;
}

std::string screen_text(const pty_process& p) {
  std::string text = p.screen_dump();
  std::erase(text, '\n');
  return text;
}

bool wait_for_text_gone(pty_process& p, const std::string& text, int timeout_ms) {
  deadline limit(timeout_ms);
  while (!limit.passed()) {
    if (p.screen_dump().find(text) == std::string::npos) return true;
    p.pump(20);
  }
  return false;
}

bool repoint_link(const std::string& link, const std::string& target) {
  std::string next = link + ".next";
  std::error_code ignored;
  std::filesystem::remove(next, ignored);
  return symlink(target.c_str(), next.c_str()) == 0 && rename(next.c_str(), link.c_str()) == 0;
}

}  // namespace test
