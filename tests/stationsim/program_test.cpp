// SPDX-License-Identifier: GPL-2.0-or-later
// The stationsim program over a real pty, and its command line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

// stationsim started with its standard output and error on pipes.
class program {
 public:
  explicit program(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      test::exec_program("stationsim", args);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~program() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  // Reads standard error to its end and waits for the exit status (-1 on time-out).
  int wait_exit(std::string* err = nullptr, int timeout_ms = 10000) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    while (read_some(err_, text, deadline)) {
    }
    if (err) *err = text;
    if (status_ >= 0) return status_;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    status_ = test::exit_status_within(pid_, left > 0 ? int(left) : 0);
    return status_;
  }
  void stop() { kill(pid_, SIGTERM); }
  void signal(int sig) { kill(pid_, sig); }
  std::string all_output(int timeout_ms = 10000) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    while (read_some(out_, text, deadline)) {
    }
    return text;
  }

 private:
  static bool read_some(int fd, std::string& into, clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, size_t(n));
    return true;
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int status_ = -1;
};

// A client on the pty's slave side: raw, at 4800 baud.
class client {
 public:
  explicit client(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void send(const std::string& s) { ASSERT_EQ(write(fd_, s.data(), s.size()), ssize_t(s.size())); }
  // Read until the text ends with `end` or the deadline passes.
  std::string read_until(const std::string& end, int timeout_ms = 10000) {
    std::string got;
    auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (!got.ends_with(end)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) break;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

TEST(stationsim_program, serves_the_report_on_a_pty) {
  test::station_process p;
  const std::string& path = p.pty_path();
  ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
  {
    client c(path);
    ASSERT_TRUE(c.ok());
    c.send("AT\\S\n\r");
    std::string got = c.read_until("\r\nOk\r\n");
    EXPECT_TRUE(got.starts_with("AT\\S\n\r\r\nMODEL................:RS-100\r\n")) << got;
    EXPECT_NE(got.find("AVAILABLE CHANNELS...:92 94 96 98 100 102 104 106\r\n0 0 0 0 0 0 0 0\r\n\r\nOk\r\n"),
              std::string::npos)
        << got;
  }
  // The client closed; the pty stays up for the next one.
  {
    client c(path);
    ASSERT_TRUE(c.ok());
    c.send("AT\"N101\r");
    EXPECT_EQ(c.read_until("\r\nOk\r\n"), "AT\"N101\r\r\nOk\r\n");
  }
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

TEST(stationsim_program, logs_command_lines_with_passwords_masked) {
  test::scratch_dir dir("stationsim_log");
  const std::string log = dir.file("station.log");
  test::station_process p({"--log", log, "--password", "Qz7Xw9"});
  const std::string& path = p.pty_path();
  ASSERT_FALSE(path.empty());
  {
    client c(path);
    ASSERT_TRUE(c.ok());
    c.send("ATQz7Xw9\r");
    EXPECT_TRUE(c.read_until("\r\nOk\r\n").ends_with("\r\nOk\r\n"));
    c.send("AT\\CAbcdefAbcdef\r");
    EXPECT_TRUE(c.read_until("\r\nOk\r\n").ends_with("\r\nOk\r\n"));
    c.send("AT\"N7\r");
    EXPECT_TRUE(c.read_until("\r\nOk\r\n").ends_with("\r\nOk\r\n"));
  }
  EXPECT_EQ(p.stop(SIGTERM), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  EXPECT_EQ(s.find("Qz7Xw9"), std::string::npos) << s;
  EXPECT_EQ(s.find("Abcdef"), std::string::npos) << s;
  EXPECT_NE(s.find(" AT******\n"), std::string::npos) << s;
  EXPECT_NE(s.find(" AT\\C************\n"), std::string::npos) << s;
  EXPECT_NE(s.find(" AT\"N7\n"), std::string::npos) << s;
  // Each line starts with a time stamp: YYYY-MM-DD HH:MM:SS.mmm
  ASSERT_GE(s.size(), 24u);
  EXPECT_EQ(s[4], '-');
  EXPECT_EQ(s[10], ' ');
  EXPECT_EQ(s[19], '.');
}

// Password tries of any length while the station is locked, with or without "AT": none is
// logged in clear. The station's commands are, locked or not.
TEST(stationsim_program, logs_every_unknown_line_received_while_locked_masked) {
  test::scratch_dir dir("stationsim_locked_log");
  const std::string log = dir.file("station.log");
  test::station_process p({"--log", log, "--password", "Qz7Xw9"});
  const std::string& path = p.pty_path();
  ASSERT_FALSE(path.empty());
  const char* tries[] = {"AT 654321", "AT65432", "AT6543210", "654321", "at98765x"};
  {
    client c(path);
    ASSERT_TRUE(c.ok());
    for (const char* t : tries) {
      c.send(std::string(t) + "\r");
      c.read_until("\r\n", 5000);
      c.read_until("\r\n", 5000);
    }
    c.send("AT\"N7\r");
    c.read_until("\r\n", 5000);
    c.read_until("\r\n", 5000);
  }
  EXPECT_EQ(p.stop(SIGTERM), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  for (const char* digits : {"654321", "65432", "6543210", "98765"}) EXPECT_EQ(s.find(digits), std::string::npos) << s;
  for (const char* shown : {" AT*******\n", " AT*****\n", " ******\n", " at******\n", " AT\"N7\n"})
    EXPECT_NE(s.find(shown), std::string::npos) << shown << " in " << s;
}

TEST(stationsim_program, help_lists_every_option_and_the_default_password) {
  program p({"--help"});
  std::string text = p.all_output();
  EXPECT_EQ(p.wait_exit(), 0);
  for (const char* word : {"--pty", "DEVICE", "--log", "--help", "--version", "--password", "--baud", "--format", "--echo-delay",
                           "--restart-ms", "--guard-ms", "--no-echo", "--wrong-echo", "--silence-after",
                           "--burst-pause", "--burst-size", "--garbage", "--seed", "123456",
                           "SIGTERM, SIGINT or SIGHUP"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(stationsim_program, bad_options_exit_with_code_2_and_a_message) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus"},
      {"--pty", "--echo-delay", "soon"},
      {"--pty", "--echo-delay"},
      {"--pty", "--no-echo=1"},
      {"--pty", "--password", "1234567"},
      {"--pty", "/dev/null"},
      {"/dev/null", "/dev/zero"},
      {"--baud", "1234", "/dev/null"},
      {"--pty=yes"},
      {"--pty", "--log="},
      {"--pty", "--log"},
      {"-x"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    program p(args);
    std::string err;
    EXPECT_EQ(p.wait_exit(&err), 2);
    EXPECT_TRUE(err.starts_with("stationsim: ")) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
  }
}

// Each mistake named as it was typed, with what the option wants.
TEST(stationsim_program, bad_options_say_what_is_wrong) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1", "--pty"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--pty", "--echo-delay"}, "--echo-delay needs a value (MS)"},
      {{"--pty", "--log"}, "--log needs a value (FILE)"},
      {{"--pty", "--log="}, "--log needs a file name"},
      {{"--pty=yes"}, "--pty takes no value"},
      {{"--pty", "--no-echo=1"}, "--no-echo takes no value"},
      {{"--pty", "--burst", "5"}, "ambiguous option '--burst' (--burst-pause, --burst-size)"},
      {{"--pty", "--echo-delay", "soon"}, "bad value 'soon' for echo-delay: milliseconds from 0 to 600000"},
      {{"/dev/null", "/dev/zero"}, "more than one device given"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.front());
    program p(args);
    std::string err;
    EXPECT_EQ(p.wait_exit(&err), 2);
    EXPECT_EQ(err, "stationsim: " + message + "\nTry 'stationsim --help'.\n");
  }
}

TEST(stationsim_program, version_and_help_end_at_once) {
  for (const char* arg : {"--version", "--help", "-h"}) {
    program p({"--pty", arg, "--bogus"});
    std::string out = p.all_output();
    EXPECT_EQ(p.wait_exit(), 0) << arg;
    EXPECT_TRUE(out.starts_with(arg == std::string("--version") ? std::string("stationsim ") + KIRSA_VERSION + "\n"
                                                                : std::string("Usage: stationsim")))
        << arg << ": " << out;
  }
}

// Sends a command through a pty's master until the station serving its slave answers it.
void answers_on(int master) {
  const std::string command = "AT\"N101\r";
  std::string got;
  auto deadline = clock_type::now() + std::chrono::seconds(10);
  // The station answers once it has the device; until then what is sent may be flushed or
  // echoed by the kernel. One command each half second at most: the station reads at its line's
  // pace, so a flood sent before it starts would hold the answer back for long.
  while (got.find("Ok") == std::string::npos && clock_type::now() < deadline) {
    ASSERT_EQ(write(master, command.data(), command.size()), ssize_t(command.size()));
    auto next = clock_type::now() + std::chrono::milliseconds(500);
    for (auto now = clock_type::now(); now < next && got.find("Ok") == std::string::npos; now = clock_type::now()) {
      pollfd pf{master, POLLIN, 0};
      if (poll(&pf, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1) <= 0) break;
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
  }
  EXPECT_NE(got.find("Ok"), std::string::npos) << got;
}

// Whatever terminating signal ends the station, its device gets its own settings back; its own
// stop signals end it with status 0, any other as that signal does.
TEST(stationsim_program, every_ending_signal_puts_the_device_back) {
  const struct {
    int sig;
    int status;
  } cases[] = {{SIGTERM, 0}, {SIGHUP, 0}, {SIGUSR1, 128 + SIGUSR1}, {SIGALRM, 128 + SIGALRM},
               {SIGPROF, 128 + SIGPROF}, {SIGRTMIN + 1, 128 + SIGRTMIN + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
      program p({name});
      answers_on(master);
      p.signal(c.sig);
      EXPECT_EQ(p.wait_exit(), c.status);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    close(master);
    close(slave);
  }
}

// The log is opened as the programs open their files: a regular file only, never through a
// link (whose target would get the line's traffic), created private.
TEST(stationsim_program, the_log_is_a_private_regular_file_never_a_link) {
  test::scratch_dir dir("stationsim_log_kinds");
  const std::string target = dir.file("target"), link = dir.file("link"), fresh = dir.file("fresh.log");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& refused : {link, std::string("/dev/null")}) {
    program p({"--pty", "--log", refused});
    std::string err;
    EXPECT_EQ(p.wait_exit(&err), 1) << refused;
    EXPECT_NE(err.find(refused), std::string::npos) << err;
  }
  struct stat st {};
  EXPECT_NE(lstat(target.c_str(), &st), 0) << "nothing created through the link";
  {
    mode_t old = umask(0);
    program p({"--pty", "--log", fresh});
    umask(old);
    EXPECT_FALSE(p.all_output(2000).empty());
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
  }
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// On a device the station is exclusive through its lock alone: no TIOCEXCL flag stays behind
// to make the next user's open fail with nobody holding the device.
TEST(stationsim_program, leaves_no_exclusive_flag_on_its_device) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  {
    program p({name});
    answers_on(master);
    int excl = -1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0) << "while it serves";
    p.stop();
    EXPECT_EQ(p.wait_exit(), 0);
  }
  int excl = -1;
  ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0) << "after it ended";
  close(master);
  close(slave);
}

TEST(stationsim_program, a_device_that_cannot_be_opened) {
  program p({"/nonexistent/ttyX"});
  std::string err;
  EXPECT_EQ(p.wait_exit(&err), 1);
  EXPECT_NE(err.find("/nonexistent/ttyX"), std::string::npos) << err;
}

}  // namespace
