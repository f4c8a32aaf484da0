// The terminal in a real pty: tests/host/terminal_demo shows a known page, takes keys, and on
// every way out leaves the pty's settings and the main screen as they were.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/pty_process.h"

namespace {

// The demo is built next to this test.
std::string demo_path() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
  return dir.substr(0, dir.rfind('/')) + "/terminal_demo";
}

// The settings of a new pty: what the demo found and must leave behind.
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

// On Linux the master reports the slave's settings, even after the program has gone.
termios pty_settings(const test::pty_process& p) {
  termios t{};
  tcgetattr(p.master_fd(), &t);
  return t;
}

void expect_settings_back(const test::pty_process& p) {
  termios want = fresh_pty_settings(), got = pty_settings(p);
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
  EXPECT_EQ(got.c_cflag, want.c_cflag);
  EXPECT_EQ(got.c_lflag, want.c_lflag);
  EXPECT_EQ(got.c_cc[VMIN], want.c_cc[VMIN]);
  EXPECT_EQ(got.c_cc[VTIME], want.c_cc[VTIME]);
}

void expect_main_screen_back(const test::pty_process& p) {
  EXPECT_FALSE(p.alternate_screen_active());
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find("before the demo"), 0u) << screen;
  EXPECT_EQ(screen.find("Demo"), std::string::npos) << screen;
  // The cursor is shown again and autowrap is back on.
  const std::string& raw = p.raw_output();
  for (auto [on, off] : {std::pair{"\x1b[?25h", "\x1b[?25l"}, std::pair{"\x1b[?7h", "\x1b[?7l"}}) {
    size_t last_on = raw.rfind(on), last_off = raw.rfind(off);
    EXPECT_NE(last_on, std::string::npos) << on;
    EXPECT_TRUE(last_off == std::string::npos || last_off < last_on) << off;
  }
}

test::pty_process::options demo(int rows = 25, int cols = 80, const char* term = "xterm-256color") {
  test::pty_process::options o;
  o.argv = {demo_path()};
  o.env = {{"TERM", term}, {"COM1", "none"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.rows = rows;
  o.cols = cols;
  return o;
}

TEST(terminal_process, shows_the_page_takes_keys_and_puts_everything_back_on_exit) {
  test::pty_process p(demo());
  ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());
  EXPECT_EQ(p.row_text(8).substr(0, 30), std::string(30, ' '));
  EXPECT_NE(p.row_text(9).find("║ ░▒▓█ ☺♥ ║"), std::string::npos) << p.screen_dump();
  auto title = p.colour_at(0, 0);
  EXPECT_EQ(title.bg_index, 4) << "BIOS blue is ANSI blue";
  EXPECT_EQ(title.fg_index, 15) << "bright white on a 256-colour terminal";
  EXPECT_FALSE(title.bold);
  auto box = p.colour_at(9, 30);
  EXPECT_EQ(box.bg_index, 1) << "BIOS red is ANSI red";
  EXPECT_FALSE(pty_settings(p).c_lflag & ICANON) << "raw while running";

  p.send("a");
  EXPECT_TRUE(p.wait_for_text("key 1E61  keys 1")) << p.screen_dump();
  p.send("ч");
  EXPECT_TRUE(p.wait_for_text("key 2DE7  keys 2")) << p.screen_dump();
  p.send("\x1b[21~");
  EXPECT_TRUE(p.wait_for_text("key 4400  keys 3")) << p.screen_dump();
  p.send("\x1b");
  EXPECT_TRUE(p.wait_for_text("key 011B  keys 4")) << "a lone Esc, after its delay";
  std::string pasted = "Ok then, a long line pasted in one go";
  p.send(pasted);
  EXPECT_TRUE(p.wait_for_text("keys " + std::to_string(4 + pasted.size()))) << p.screen_dump();
  EXPECT_TRUE(p.wait_for_text("key 186F")) << "the last pasted key last";

  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
  expect_main_screen_back(p);
}

TEST(terminal_process, sigterm_puts_everything_back) {
  test::pty_process p(demo(25, 80, "xterm"));
  ASSERT_TRUE(p.wait_for_text("Demo")) << p.screen_dump();
  auto title = p.colour_at(0, 0);
  EXPECT_EQ(title.fg_index, 7) << "an 8-colour terminal: white";
  EXPECT_TRUE(title.bold) << "made bright with bold";
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
  expect_settings_back(p);
  expect_main_screen_back(p);
}

TEST(terminal_process, a_small_terminal_waits_and_the_page_comes_when_it_grows) {
  test::pty_process p(demo(20, 70));
  ASSERT_TRUE(p.wait_for_text("The terminal is 70x20; the program needs 80x25.")) << p.screen_dump();
  p.send("a");
  p.pump(100);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(p.master_fd(), TIOCSWINSZ, &ws);
  ASSERT_TRUE(p.wait_for_text("Demo: ☺")) << p.screen_dump();
  EXPECT_EQ(p.screen_dump().find("The terminal is"), std::string::npos) << "redrawn from scratch";
  EXPECT_EQ(p.screen_dump().find("keys"), std::string::npos) << "the key typed blind was dropped";
  p.send("b");
  EXPECT_TRUE(p.wait_for_text("key 3062  keys 1")) << p.screen_dump();
  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
}

TEST(terminal_process, ctrl_c_leaves_a_terminal_that_is_too_small) {
  test::pty_process p(demo(20, 70));
  ASSERT_TRUE(p.wait_for_text("The terminal is 70x20")) << p.screen_dump();
  p.send("\x03");
  EXPECT_EQ(p.wait_exit(), 1);
  expect_settings_back(p);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_NE(p.screen_dump().find("left at the user's request"), std::string::npos) << p.screen_dump();
}

TEST(terminal_process, no_terminal_is_a_clear_error) {
  std::string cmd = "COM1=none COM2=none COM3=none COM4=none " + demo_path() + " </dev/null 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  int status = pclose(f);
  EXPECT_NE(std::string(buf, n).find("standard input is not a terminal"), std::string::npos) << buf;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
