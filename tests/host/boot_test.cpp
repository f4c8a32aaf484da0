// SPDX-License-Identifier: GPL-2.0-or-later
// host boot in a real process: the BIOS list of ports, the start-up messages, and the one
// clean-up on every way out (signals, DOS exit, return from main) putting the devices back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>

#include "host/tty_wire.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

std::string demo_path() {
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / "boot_demo").string();
}

termios cooked_settings() {
  termios t{};
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ICANON | ECHO | ISIG;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

struct pty_pair {
  int master = -1, slave = -1;
  std::string path;
  termios original{};
  pty_pair() {
    char name[128];
    termios t = cooked_settings();
    if (openpty(&master, &slave, name, &t, nullptr) == 0) path = name;
    tcgetattr(slave, &original);
  }
  ~pty_pair() {
    close(master);
    close(slave);
  }
  termios now() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // From now on the master polls readable whenever the device's settings change: in packet
  // mode a pty reports a change of settings made with EXTPROC set (which the wires leave as
  // they found it). What it reads is dropped by settings_changed_within.
  bool watch_settings() {
    termios t = now();
    t.c_lflag |= EXTPROC;
    int on = 1;
    if (tcsetattr(slave, TCSANOW, &t) != 0 || ioctl(master, TIOCPKT, &on) != 0) return false;
    original = now();
    return true;
  }
  // Whether a change of settings is reported within the deadline (see watch_settings).
  bool settings_changed_within(const test::deadline& limit) const {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, limit.left_ms()) != 1) return false;
    char buf[256];
    (void)!read(master, buf, sizeof buf);
    return true;
  }
  bool restored() const {
    termios t = now();
    return t.c_iflag == original.c_iflag && t.c_oflag == original.c_oflag && t.c_cflag == original.c_cflag &&
           t.c_lflag == original.c_lflag;
  }
};

struct exit_case {
  const char* what;
  std::vector<std::string> args;
  int signal;       // sent once the demo is ready; 0: a byte on COM1 ends it
  int exit_status;  // as pty_process reports it
};

void PrintTo(const exit_case& c, std::ostream* os) { *os << c.what; }

class boot_process : public ::testing::TestWithParam<exit_case> {
 protected:
  static void SetUpTestSuite() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);  // SIGQUIT would leave a core file behind
  }
  void SetUp() override {
    // Bound but not listening: COM4's server refuses.
    refusing_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(refusing_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(refusing_, reinterpret_cast<sockaddr*>(&a), &len);
    refused_target_ = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  }
  void TearDown() override { close(refusing_); }

  int refusing_ = -1;
  std::string refused_target_;
};

// Every signal whose default action ends the process, sent from outside (the crash signals
// among them: their handler restores what it can without waiting for a safe point), and the
// crashes and ends from inside.
std::vector<exit_case> all_ways_out() {
  const std::pair<const char*, int> signals[] = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},
      {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU},     {"SIGIO", SIGIO},     {"SIGPWR", SIGPWR},
      {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}, {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},
      {"SIGFPE", SIGFPE},   {"SIGILL", SIGILL},       {"SIGABRT", SIGABRT}, {"SIGTRAP", SIGTRAP},
      {"SIGSYS", SIGSYS}};
  std::vector<exit_case> out;
  for (auto [name, sig] : signals) out.push_back({name, {"wait"}, sig, 128 + sig});
  out.push_back({"dos_exit", {"exit", "3"}, 0, 3});
  out.push_back({"return_from_main", {"return"}, 0, 0});
  out.push_back({"abort", {"abort"}, 0, 128 + SIGABRT});
  out.push_back({"fault", {"fault"}, 0, 128 + SIGSEGV});
  return out;
}

TEST_P(boot_process, puts_every_device_back_on_the_way_out) {
  const exit_case& c = GetParam();
  pty_pair com1, com2;
  ASSERT_FALSE(com1.path.empty());
  ASSERT_FALSE(com2.path.empty());
  ASSERT_TRUE(com1.watch_settings());
  std::string trace = (std::filesystem::temp_directory_path() / ("boot_test." + std::to_string(getpid()) + ".trace")).string();

  test::pty_process::options o;
  o.argv = {demo_path()};
  o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
  o.env = {{"COM1", com1.path}, {"COM2", com2.path}, {"COM3", "none"}, {"COM4", refused_target_},
           {"PC_VIDEO", "mono"}, {"PC_TRACE", trace}};
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("ready")) << p.raw_output();
  const std::string& out = p.raw_output();
  // Every mapped port is listed; COM4 is tried only when the program touches it, and then it
  // is absent, with its reason said (no screen is up) and its BIOS entry gone.
  size_t listed = out.find("bda 03f8 02f8 0000 02e8 video 7");
  size_t refused = out.find("boot_demo: COM4=" + refused_target_ + ": Connection refused");
  size_t absent = out.find("com4 lsr ff");
  size_t unlisted = out.find("bda 03f8 02f8 0000 0000 video 7");
  EXPECT_LT(listed, refused) << out;
  EXPECT_LT(refused, absent) << out;
  EXPECT_LT(absent, unlisted) << out;
  EXPECT_NE(unlisted, std::string::npos) << out;

  EXPECT_EQ(com1.now().c_lflag & (ICANON | ECHO | ISIG), 0u) << "COM1 is raw while the program runs";
  // The format reaches the device once it has settled, within moments of machine time.
  termios running = com1.now();
  for (test::deadline limit(5000); cfgetospeed(&running) != B4800 && com1.settings_changed_within(limit);)
    running = com1.now();
  EXPECT_EQ(cfgetospeed(&running), speed_t(B4800)) << "the speed the program gave COM1";
  EXPECT_TRUE(com2.restored()) << "COM2 is never touched, so never opened or changed";
  EXPECT_EQ(host::tty_lock_holder(com2.path), "") << "nor locked";
  std::string error;
  EXPECT_FALSE(host::tty_wire::open(com1.path, error));
  EXPECT_EQ(error, "Device or resource busy (held by boot_demo, pid " + std::to_string(p.pid()) + ")");

  if (c.signal) {
    kill(p.pid(), c.signal);
  } else {
    ASSERT_EQ(write(com1.master, "!", 1), 1);
  }
  EXPECT_EQ(p.wait_exit(), c.exit_status) << p.raw_output();
  if (!c.signal) {
    EXPECT_NE(p.raw_output().find("got 21"), std::string::npos) << "COM1's byte reached the program: " << p.raw_output();
  }
  EXPECT_TRUE(com1.restored());
  EXPECT_TRUE(com2.restored());
  EXPECT_TRUE(host::tty_wire::open(com1.path, error)) << "the lock went with the program: " << error;

  struct stat st;
  ASSERT_EQ(stat(trace.c_str(), &st), 0) << "PC_TRACE names the trace file";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove(trace);
}

INSTANTIATE_TEST_SUITE_P(
    ways_out, boot_process,
    ::testing::ValuesIn(all_ways_out()),
    [](const ::testing::TestParamInfo<exit_case>& info) { return std::string(info.param.what); });

// SIGPIPE and SIGXFSZ end nothing: the write that met them fails instead. The program is
// still there to take COM1's byte and end as it was asked to.
TEST_F(boot_process, sigpipe_and_sigxfsz_are_not_a_way_out) {
  pty_pair com1;
  test::pty_process::options o;
  o.argv = {demo_path(), "exit", "3"};
  o.env = {{"COM1", com1.path}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("ready")) << p.raw_output();
  kill(p.pid(), SIGPIPE);
  kill(p.pid(), SIGXFSZ);
  ASSERT_EQ(write(com1.master, "!", 1), 1);
  EXPECT_EQ(p.wait_exit(), 3) << p.raw_output();
  EXPECT_TRUE(com1.restored());
}

// A loopback server that listens but never accepts: a connection made to it waits in its
// backlog, where poll sees it.
struct quiet_listener {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string target;
  quiet_listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      target = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  }
  ~quiet_listener() { close(fd); }
  bool called() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
};

// A network server on a port the program never touches is never connected, whichever
// protocol it speaks.
TEST_F(boot_process, an_untouched_server_is_never_connected) {
  pty_pair com1;
  quiet_listener raw, telnet;
  ASSERT_FALSE(raw.target.empty());
  ASSERT_FALSE(telnet.target.empty());
  test::pty_process::options o;
  o.argv = {demo_path(), "exit", "3"};
  o.env = {{"COM1", com1.path}, {"COM2", "tcp:" + raw.target}, {"COM3", "rfc2217:" + telnet.target},
           {"COM4", "none"}};
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("ready")) << p.raw_output();
  EXPECT_NE(p.raw_output().find("bda 03f8 02f8 03e8 0000"), std::string::npos) << "both ports are listed";
  ASSERT_EQ(write(com1.master, "!", 1), 1);
  EXPECT_EQ(p.wait_exit(), 3) << p.raw_output();
  EXPECT_FALSE(raw.called()) << "COM2=tcp:" << raw.target;
  EXPECT_FALSE(telnet.called()) << "COM3=rfc2217:" << telnet.target;
}

}  // namespace

namespace {

// With the terminal open, DOS standard output is the emulated screen, and every way out by a
// signal still brings the user's terminal back: main screen, cooked modes. A crash signal's
// handler does it with what was prepared beforehand.
class boot_terminal : public ::testing::TestWithParam<int> {};

TEST_P(boot_terminal, a_signal_gives_the_terminal_back) {
  const int sig = GetParam();
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  test::pty_process::options o;
  o.argv = {demo_path(), "terminal", "wait"};
  o.env = {{"COM1", "none"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "/nonexistent/ttyUSB9"}};
  test::pty_process p(o);
  termios before{};
  ASSERT_TRUE(p.wait_for_text("press a key to go on")) << p.raw_output();
  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("ready")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());
  EXPECT_NE(p.screen_dump().find("bda 0000 0000 0000 0000 video 3"), std::string::npos)
      << "standard output is drawn on the PC's screen: " << p.screen_dump();
  ASSERT_EQ(tcgetattr(p.master_fd(), &before), 0);
  EXPECT_EQ(before.c_lflag & (ICANON | ECHO), 0u) << "raw while the program runs";

  kill(p.pid(), sig);
  EXPECT_EQ(p.wait_exit(), 128 + sig);
  EXPECT_FALSE(p.alternate_screen_active());
  // COM4 failed while the screen was up: its reason is said once the terminal is back.
  const std::string& out = p.raw_output();
  size_t said = out.rfind("boot_demo: COM4=/nonexistent/ttyUSB9: No such file or directory");
  EXPECT_NE(said, std::string::npos) << out;
  EXPECT_GT(said, out.rfind("\x1b[?1049l")) << "after the main screen is back";
  termios after{};
  ASSERT_EQ(tcgetattr(p.master_fd(), &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
}

// Bytes waiting in the read end of the program's self-pipe (the one pipe it reads from), or -1
// when there is none.
int self_pipe_bytes(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string().rfind("pipe:", 0) != 0) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    std::string key, flags;
    while (info >> key >> flags && key != "flags:") {
    }
    if ((std::stoi(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY) continue;
    int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int waiting = -1;
    if (fd >= 0 && ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    if (fd >= 0) close(fd);
    return waiting;
  }
  return -1;
}

// A continue or a resize wakes the waiting program through its self-pipe, which it empties: a
// byte left there would end every later wait at once, and the program would spin.
TEST(boot_signals, a_continue_or_a_resize_leaves_nothing_to_wake_for) {
  test::pty_process::options o;
  o.argv = {demo_path(), "terminal", "wait"};
  o.env = {{"COM1", "none"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("ready")) << p.raw_output();
  for (int sig : {SIGCONT, SIGWINCH}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_EQ(kill(p.pid(), sig), 0);
    int waiting = -1;
    for (int i = 0; i < 500 && waiting != 0; ++i) {
      p.pump(10);
      waiting = self_pipe_bytes(p.pid());
    }
    EXPECT_EQ(waiting, 0);
  }
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
}

// What is known to be wrong with a mapping before the program runs is said before the screen
// covers it, and stays until a key is pressed; then the program runs, and when it ends each
// reason is said once more.
TEST(boot_known_problems, wait_for_a_key_before_the_screen_opens) {
  test::scratch_dir dir("boot_known");
  const std::string plain_file = dir.file("not_a_tty");
  std::ofstream(plain_file) << "x";
  test::pty_process::options o;
  o.argv = {demo_path(), "terminal", "wait"};
  o.env = {{"COM1", "none"}, {"COM2", plain_file}, {"COM3", "tcp:nohost"}, {"COM4", "/nonexistent/ttyUSB9"}};
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("press a key to go on")) << p.raw_output();
  const std::vector<std::string> reasons = {
      "boot_demo: COM2=" + plain_file + ": not a serial device",
      "boot_demo: COM3=tcp:nohost: expected tcp:HOST:PORT with a port from 1 to 65535",
      "boot_demo: COM4=/nonexistent/ttyUSB9: No such file or directory"};
  p.pump(300);
  std::string before = p.raw_output();
  size_t prompt = before.find("press a key to go on");
  for (const std::string& reason : reasons) EXPECT_LT(before.find(reason), prompt) << before;
  EXPECT_FALSE(p.alternate_screen_active()) << "the screen waits for the key";
  EXPECT_EQ(before.find("ready"), std::string::npos);

  p.send("x");
  ASSERT_TRUE(p.wait_for_text("ready")) << p.raw_output();
  EXPECT_TRUE(p.alternate_screen_active());
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
  const std::string& out = p.raw_output();
  size_t back = out.rfind("\x1b[?1049l");
  for (const std::string& reason : reasons) {
    EXPECT_GT(out.rfind(reason), back) << "said again after the end: " << reason;
    EXPECT_EQ(out.find(reason, out.find(reason, prompt) + 1), std::string::npos) << "and only once: " << reason;
  }
}

// Nothing known to be wrong, or no screen to cover it: nothing waits for a key.
TEST(boot_known_problems, nothing_waits_without_a_reason_or_a_screen) {
  struct run {
    const char* what;
    std::vector<std::string> args;
    std::string com4;
  };
  for (const run& r : {run{"no problem", {"terminal", "wait"}, "none"},
                       run{"no screen", {"wait"}, "/nonexistent/ttyUSB9"}}) {
    SCOPED_TRACE(r.what);
    test::pty_process::options o;
    o.argv = {demo_path()};
    o.argv.insert(o.argv.end(), r.args.begin(), r.args.end());
    o.env = {{"COM1", "none"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", r.com4}};
    test::pty_process p(o);
    EXPECT_TRUE(p.wait_for_text("ready")) << p.raw_output();
    EXPECT_EQ(p.raw_output().find("press a key"), std::string::npos) << p.raw_output();
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
  }
}

INSTANTIATE_TEST_SUITE_P(signals, boot_terminal, ::testing::Values(SIGTERM, SIGUSR1, SIGALRM, SIGSEGV, SIGABRT, SIGBUS),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
