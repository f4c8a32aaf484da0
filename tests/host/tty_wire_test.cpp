// SPDX-License-Identifier: GPL-2.0-or-later
// The tty wire: termios from a line format, PARMRK decoding, and the wire over a real pty pair.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/tty_marks.h"
#include "host/tty_termios.h"
#include "host/tty_wire.h"
#include "host/waitable_fd.h"

namespace {

using host::tty_wire;

constexpr tcflag_t format_bits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

termios cooked_settings() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VMIN] = 1;
  t.c_cc[VINTR] = 3;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

// ---- termios from a format -------------------------------------------------------------

TEST(tty_termios, raw_mode_keeps_bytes_and_marks_errors) {
  termios t = host::tty_raw_termios(cooked_settings());
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | BRKINT | IGNBRK | ISTRIP | IGNPAR), 0u);
  EXPECT_EQ(t.c_iflag & PARMRK, tcflag_t(PARMRK));
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B38400)) << "the speed stays until the UART gives one";
}

struct format_case {
  pc::line_format format;
  tcflag_t cflag;     // the format bits expected
  bool input_check;   // INPCK
  speed_t speed;      // B0: no standard code, the old speed stays in termios
};

const format_case format_cases[] = {
    {{4800, 8, 'N', 1}, CS8, false, B4800},
    {{9600, 7, 'E', 1}, CS7 | PARENB, true, B9600},
    {{1200, 7, 'O', 2}, CS7 | PARENB | PARODD | CSTOPB, true, B1200},
    {{115200, 8, 'M', 1}, CS8 | PARENB | PARODD | CMSPAR, true, B115200},
    {{2400, 8, 'S', 2}, CS8 | PARENB | CMSPAR | CSTOPB, true, B2400},
    {{300, 5, 'N', 2}, CS5 | CSTOPB, false, B300},
    {{110, 6, 'N', 1}, CS6, false, B110},
    {{23040, 8, 'N', 1}, CS8, false, B0},
};

TEST(tty_termios, format_sets_size_parity_stop_bits_and_speed) {
  for (const auto& c : format_cases) {
    SCOPED_TRACE(std::to_string(c.format.baud) + " " + std::to_string(c.format.data_bits) + c.format.parity +
                 std::to_string(c.format.stop_bits));
    // Start from settings that have every format bit the other way.
    termios t = host::tty_raw_termios(cooked_settings());
    t.c_cflag = (t.c_cflag & ~format_bits) | CS6 | PARENB | PARODD | CMSPAR | CSTOPB;
    host::tty_apply_format(t, c.format);
    EXPECT_EQ(t.c_cflag & format_bits, c.cflag);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.input_check);
    EXPECT_EQ(cfgetospeed(&t), c.speed == B0 ? speed_t(B38400) : c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed == B0 ? speed_t(B38400) : c.speed);
  }
}

// ---- PARMRK marks ----------------------------------------------------------------------

struct marks_case {
  const char* what;
  std::vector<uint8_t> bytes;
  bool parity_on;
  std::vector<std::pair<uint8_t, uint8_t>> chars;  // value, error bits
};

const marks_case marks_cases[] = {
    {"plain bytes", {'a', 0x00, 'b'}, false, {{'a', 0}, {0x00, 0}, {'b', 0}}},
    {"a doubled \\377 is one \\377", {0xFF, 0xFF, 'x'}, false, {{0xFF, 0}, {'x', 0}}},
    {"an error without parity is a framing error", {0xFF, 0x00, 'Q'}, false, {{'Q', pc::rx_framing_error}}},
    {"an error with parity on is a parity error", {0xFF, 0x00, 'Q'}, true, {{'Q', pc::rx_parity_error}}},
    {"a break", {'a', 0xFF, 0x00, 0x00, 'b'}, false,
     {{'a', 0}, {0x00, pc::rx_break | pc::rx_framing_error}, {'b', 0}}},
    {"\\377 received in error", {0xFF, 0x00, 0xFF}, true, {{0xFF, pc::rx_parity_error}}},
    {"marks back to back", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, false,
     {{0xFF, 0}, {0x00, pc::rx_break | pc::rx_framing_error}, {0xFF, 0}}},
    {"an unfinished mark gives nothing yet", {'z', 0xFF, 0x00}, false, {{'z', 0}}},
};

TEST(tty_marks, decodes_marked_input) {
  for (const auto& c : marks_cases) {
    SCOPED_TRACE(c.what);
    host::tty_marks marks;
    std::vector<std::pair<uint8_t, uint8_t>> got;
    for (uint8_t b : c.bytes) {
      pc::rx_char ch;
      if (marks.feed(b, c.parity_on, ch)) got.emplace_back(ch.value, ch.errors);
    }
    EXPECT_EQ(got, c.chars);
  }
}

// ---- the wire over a pty ---------------------------------------------------------------

// A pty pair; the test keeps its own descriptor of the slave to look at the device's settings.
class pty_wire : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    termios cooked = cooked_settings();
    ASSERT_EQ(openpty(&master_, &slave_, name, &cooked, nullptr), 0);
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  std::unique_ptr<tty_wire> open_wire() {
    std::string error;
    auto w = tty_wire::open(path_, error);
    EXPECT_TRUE(w) << error;
    EXPECT_EQ(error, "");
    return w;
  }

  // What the wire sent, read from the master within a deadline.
  std::string read_master(size_t count) {
    std::string got;
    for (int tries = 0; tries < 100 && got.size() < count; ++tries) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }

  void write_master(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Receive until count characters came or the wire's descriptor stays quiet for a while.
  static std::vector<pc::rx_char> receive_some(tty_wire& w, size_t count, int64_t now_us = 0) {
    std::vector<pc::rx_char> got;
    for (int tries = 0; tries < 100 && got.size() < count; ++tries) {
      pc::rx_char c;
      if (w.receive(c, now_us)) {
        got.push_back(c);
        continue;
      }
      if (w.outlook().watch.none()) break;
      pollfd p{host::waitable_fd(w.outlook().watch), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) w.readable(now_us);  // as the machine does
    }
    return got;
  }

  termios device_settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  termios original_{};
};

TEST_F(pty_wire, carries_bytes_both_ways) {
  auto w = open_wire();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->name(), path_);
  write_master(std::string("hi\xff\x00\x7f", 5));
  auto got = receive_some(*w, 5);
  ASSERT_EQ(got.size(), 5u);
  const uint8_t expected[] = {'h', 'i', 0xFF, 0x00, 0x7F};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].value, expected[i]) << i;
    EXPECT_EQ(got[i].errors, 0) << i;
  }
  for (char c : std::string("AT\r\xff\n")) w->transmit(uint8_t(c), 0);
  EXPECT_EQ(read_master(5), "AT\r\xff\n") << "raw output: no CR/LF translation";
}

// The device is read only when poll says so, as much as the kernel has, in one call; the
// characters are then taken from the wire's buffer without going back to the kernel.
TEST_F(pty_wire, reads_what_the_kernel_has_only_when_poll_finds_it_readable) {
  auto w = open_wire();
  ASSERT_TRUE(w);
  write_master(std::string(200, 'x'));
  pollfd p{host::waitable_fd(w->outlook().watch), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  pc::rx_char c;
  EXPECT_FALSE(w->receive(c, 0)) << "nothing is read before poll has been heard";
  int queued = 0;
  ASSERT_EQ(ioctl(slave_, TIOCINQ, &queued), 0);
  EXPECT_EQ(queued, 200);
  w->readable(0);
  ASSERT_EQ(ioctl(slave_, TIOCINQ, &queued), 0);
  EXPECT_EQ(queued, 0) << "one read takes all of it";
  int got = 0;
  while (w->receive(c, 0)) ++got;
  EXPECT_EQ(got, 200);
}

// A read while characters still wait (a wait about to run out looks again) goes behind them,
// with the whole buffer's room.
TEST_F(pty_wire, a_read_behind_waiting_characters_keeps_their_order_and_takes_all) {
  auto w = open_wire();
  ASSERT_TRUE(w);
  std::string sent;
  for (int i = 0; i < 4190; ++i) sent += char('a' + i % 26);
  // The pty hands bytes over asynchronously, in pieces: wait (up to two seconds) until the
  // kernel has them all. A poll would return at the first piece, so the wait gives the CPU to
  // the kernel's worker between looks instead.
  auto queued_reaches = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int queued = -1;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ioctl(slave_, TIOCINQ, &queued) == 0 && queued >= count) return true;
      sched_yield();
    }
    return false;
  };
  write_master(sent.substr(0, 4090));
  ASSERT_TRUE(queued_reaches(4090));
  w->readable(0);
  ASSERT_EQ(w->outlook().buffered, 4090u);
  std::string got;
  pc::rx_char c;
  while (got.size() < 4080 && w->receive(c, 0)) got += char(c.value);
  write_master(sent.substr(4090));
  ASSERT_TRUE(queued_reaches(100));
  w->readable(0);
  int queued = -1;
  ASSERT_EQ(ioctl(slave_, TIOCINQ, &queued), 0);
  EXPECT_EQ(queued, 0) << "all of it read in one go";
  EXPECT_EQ(w->outlook().buffered, 110u);
  while (w->receive(c, 0)) got += char(c.value);
  EXPECT_EQ(got, sent);
}

struct device_case {
  pc::line_format format;
  uint32_t speed;
  bool two_stop_bits;
  tcflag_t stick_parity;  // PARODD|CMSPAR as the pty keeps them (it forces CS8 and clears PARENB)
};

TEST_F(pty_wire, programmed_format_reaches_the_device) {
  const device_case cases[] = {
      {{4800, 8, 'N', 1}, 4800, false, 0},
      {{9600, 7, 'O', 2}, 9600, true, PARODD},
      {{1200, 8, 'M', 1}, 1200, false, PARODD | CMSPAR},
      {{19200, 8, 'S', 2}, 19200, true, CMSPAR},
      {{23040, 8, 'N', 1}, 23040, false, 0},  // divisor 5: only termios2 can say it
      {{57600, 8, 'E', 1}, 57600, false, 0},
  };
  auto w = open_wire();
  ASSERT_TRUE(w);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.baud) + c.format.parity);
    w->set(c.format);
    termios t = device_settings();
    EXPECT_EQ(host::tty_device_speed(slave_), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.stick_parity);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "still raw";
  }
}

TEST_F(pty_wire, puts_the_original_settings_back_on_close) {
  {
    auto w = open_wire();
    ASSERT_TRUE(w);
    termios raw = device_settings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "raw while open";
    w->set(pc::line_format{23040, 7, 'E', 2});
    w->set(pc::line_break{true});
    EXPECT_EQ(host::tty_device_speed(slave_), 23040u);
  }
  termios back = device_settings();
  EXPECT_EQ(back.c_iflag, original_.c_iflag);
  EXPECT_EQ(back.c_oflag, original_.c_oflag);
  EXPECT_EQ(back.c_cflag, original_.c_cflag);
  EXPECT_EQ(back.c_lflag, original_.c_lflag);
  EXPECT_EQ(std::vector<cc_t>(back.c_cc, back.c_cc + NCCS), std::vector<cc_t>(original_.c_cc, original_.c_cc + NCCS));
  EXPECT_EQ(host::tty_device_speed(slave_), 38400u);
  // Nothing holds the device any more.
  auto again = open_wire();
  EXPECT_TRUE(again);
}

TEST_F(pty_wire, is_exclusive) {
  auto first = open_wire();
  ASSERT_TRUE(first);
  std::string error;
  auto second = tty_wire::open(path_, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, "Device or resource busy (held by this program)");
  EXPECT_EQ(host::tty_lock_holder(path_), "this program");
  int excl = -1;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0) << "exclusive through the lock alone: no flag to stay behind a killed program";
  first.reset();
  EXPECT_EQ(host::tty_lock_holder(path_), "");
}

// Mapped to its own terminal, a program would send its keys to the line and could not be left.
TEST_F(pty_wire, the_programs_own_terminal_is_refused) {
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave_, STDIN_FILENO);
    std::string error;
    auto w = tty_wire::open(path_, error);
    if (w) error = "opened";
    [[maybe_unused]] ssize_t n = write(result[1], error.data(), error.size());
    _exit(0);
  }
  close(result[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  waitpid(child, nullptr, 0);
  close(result[0]);
  EXPECT_EQ(said, "this is the program's own terminal, not a serial line");
}

// A holder can give itself any name, escape sequences included: they are shown, not obeyed.
TEST_F(pty_wire, a_holder_named_with_control_characters_is_named_visibly) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(done[1]);
    prctl(PR_SET_NAME, "\x1b]0;x\x07\x1b[2Jz", 0, 0, 0);
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
    n = read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::string error;
  EXPECT_FALSE(tty_wire::open(path_, error));
  EXPECT_EQ(error, "Device or resource busy (held by ^[]0;x^G^[[2Jz, pid " + std::to_string(child) + ")");
  close(done[1]);
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0]}) close(fd);
}

TEST_F(pty_wire, pty_modem_lines_read_as_fixed_up) {
  auto w = open_wire();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->modem(), (pc::modem_lines{true, true, true, false}));
  EXPECT_TRUE(w->lines_fixed()) << "a pty answers ENOTTY to TIOCMGET";
  w->set(pc::line_control{true, true});
  w->set(pc::line_break{true});
  w->set(pc::line_break{false});
  EXPECT_EQ(w->modem(), (pc::modem_lines{true, true, true, false}));
  w->transmit('k', 0);
  EXPECT_EQ(read_master(1), "k");
}

TEST_F(pty_wire, a_device_that_goes_away_leaves_a_silent_wire) {
  auto w = open_wire();
  ASSERT_TRUE(w);
  write_master("ab");
  close(master_);
  master_ = -1;
  // What had arrived is still read; then the hang-up is seen and the wire falls silent.
  auto got = receive_some(*w, 3);
  EXPECT_LE(got.size(), 2u);
  EXPECT_FALSE(w->present());
  EXPECT_TRUE(w->outlook().watch.none()) << "a hung-up descriptor would wake the machine forever";
  EXPECT_EQ(w->modem(), pc::modem_lines{}) << "nothing is there to raise a line";
  w->transmit('x', 100);
  w->set(pc::line_format{9600, 8, 'N', 1});
  w->set(pc::line_control{true, true});
  pc::rx_char c;
  EXPECT_FALSE(w->receive(c, 5000000));
  w->step(5000000);
  EXPECT_FALSE(w->present()) << "the pty is gone for good: reopening fails quietly";
}

// Whichever call finds the device gone (a write of output the kernel could not take before, from
// receive or from a read's turn), the wire is lost the same way: what had been read is dropped,
// not handed out from a dead device, and the path is looked at again a second later, not at once.
TEST(tty_wire_lost, a_device_found_gone_by_any_call_is_lost_the_same_way) {
  for (const char* call : {"receive", "readable"}) {
    SCOPED_TRACE(call);
    int master = -1, slave = -1;
    char name[128];
    termios cooked = cooked_settings();
    ASSERT_EQ(openpty(&master, &slave, name, &cooked, nullptr), 0);
    std::string error;
    auto w = tty_wire::open(name, error);
    ASSERT_TRUE(w) << error;
    ASSERT_EQ(write(master, "abc", 3), 3);
    pollfd p{host::waitable_fd(w->outlook().watch), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    w->readable(0);
    ASSERT_EQ(w->outlook().buffered, 3u);
    // Nobody reads the far end: the kernel fills up and the rest waits in the wire.
    for (int i = 0; i < 100000; ++i) w->transmit('x', 0);
    pollfd full{slave, POLLOUT, 0};
    ASSERT_EQ(poll(&full, 1, 0), 0) << "the kernel takes no more";
    close(master);

    constexpr int64_t found_us = 5000000;
    pc::rx_char c;
    if (std::string(call) == "readable") w->readable(found_us);
    EXPECT_FALSE(w->receive(c, found_us)) << "got '" << char(c.value) << "' from a device that is gone";
    EXPECT_FALSE(w->present());
    EXPECT_EQ(w->outlook().buffered, 0u);
    EXPECT_EQ(w->outlook().step_us, found_us + 1000000) << "the next look at the path";
    w.reset();
    close(slave);
  }
}

// The path is a symbolic link, so the test can put a new pty behind it as a replugged adapter.
TEST_F(pty_wire, comes_back_when_the_device_does_and_gets_its_settings_again) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tty_wire_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path link = dir / "ttyUSB0";
  std::filesystem::create_symlink(path_, link);

  std::string error;
  auto w = tty_wire::open(link.string(), error);
  ASSERT_TRUE(w) << error;
  w->set(pc::line_format{23040, 8, 'N', 2});
  close(master_);
  master_ = -1;
  close(slave_);
  slave_ = -1;
  pc::rx_char c;
  w->readable(1000000);  // poll reports the hang-up
  EXPECT_FALSE(w->receive(c, 1000000));
  EXPECT_FALSE(w->present());

  std::filesystem::remove(link);
  w->step(2000000);  // an attempt, and nothing there

  // The new pty has a number of its own, as a replugged adapter is a device again: the old
  // pty's number, given to the next pty made, is another program's terminal and never taken.
  char name[128];
  termios cooked = cooked_settings();
  std::vector<int> others;
  for (;;) {
    ASSERT_EQ(openpty(&master_, &slave_, name, &cooked, nullptr), 0);
    if (name != path_) break;
    others.insert(others.end(), {master_, slave_});
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  std::filesystem::create_symlink(name, link);

  w->step(2500000);
  EXPECT_FALSE(w->present()) << "at most one attempt a second";
  w->step(3000000);
  EXPECT_TRUE(w->present());
  EXPECT_EQ(host::tty_device_speed(slave_), 23040u);
  EXPECT_NE(device_settings().c_cflag & CSTOPB, 0u);
  EXPECT_EQ(device_settings().c_lflag & ICANON, 0u);
  write_master("back");
  auto got = receive_some(*w, 4, 3000000);
  EXPECT_EQ(got.size(), 4u);
  w.reset();
  EXPECT_EQ(device_settings().c_lflag & ICANON, tcflag_t(ICANON)) << "the new device's own settings come back";
  for (int fd : others) close(fd);
  std::filesystem::remove_all(dir);
}

TEST(tty_wire_open, says_why_a_device_cannot_be_opened) {
  std::string error;
  EXPECT_FALSE(tty_wire::open("/nonexistent/ttyUSB9", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(tty_wire::open("/dev/null", error));
  EXPECT_EQ(error, "not a serial device");
}

TEST(tty_wire_open, only_a_real_uart_when_asked) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::string error;
  bool not_uart = false;
  EXPECT_FALSE(tty_wire::open(name, error, tty_wire::accept::real_uart_only, &not_uart));
  EXPECT_TRUE(not_uart);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(tty_wire::open("/nonexistent/ttyS9", error, tty_wire::accept::real_uart_only, &not_uart));
  EXPECT_TRUE(not_uart);
  EXPECT_EQ(error, "");
  close(master);
  close(slave);
}

}  // namespace
