// term itself in an 80x25 pty, with COM1 on a second pty whose far end the test drives.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/pty_process.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The far end of COM1.
class far_end {
 public:
  far_end() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, path_, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~far_end() {
    close(master_);
    close(slave_);
  }
  std::string path() const { return path_; }
  void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // What term sent, until it holds `want` or the time runs out.
  std::string read_until(const std::string& want, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got_.find(want) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[256];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) got_.append(buf, size_t(n));
      }
    }
    return got_;
  }

 private:
  int master_ = -1, slave_ = -1;
  char path_[128] = {};
  std::string got_;
};

test::pty_process::options term_with(const far_end& com1, std::vector<std::string> args) {
  test::pty_process::options o;
  o.argv = {"/bin/sh", "-c", "printf 'before term\\n'; exec \"$0\" \"$@\"", test::bin_path("term")};
  for (auto& a : args) o.argv.push_back(a);
  o.env = {{"TERM", "xterm-256color"}, {"COM1", com1.path()}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  return o;
}

// Alt-X leaves; once the exit question exists it is answered with Enter.
int leave(test::pty_process& p) {
  p.send("\x1bx");
  if (p.wait_for_text("Exit Term ?", 1000)) p.send("\r");
  return p.wait_exit();
}

TEST(term_process, starts_shows_what_arrives_and_sends_what_is_typed) {
  far_end com1;
  test::pty_process p(term_with(com1, {}));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());
  EXPECT_EQ(p.row_text(0).substr(0, 48), " Term {COM1 | COM2} {param str Example: 9600N81}");
  EXPECT_EQ(p.row_text(2).substr(0, 25), "TERM: COM1 -- PORT OPENED");
  EXPECT_EQ(p.row_text(24), repeat("▓", 10) + "DTR" + repeat("▓", 47) + "COM1▓4800N81" + repeat("▓", 8));
  // The VGA's colours as 256-colour entries (the terminal is an xterm-256color).
  EXPECT_EQ(p.colour_at(0, 1).fg_index, 203) << "usage in light red (FF5555)";
  EXPECT_EQ(p.colour_at(24, 10).fg_index, 83) << "DTR in light green (55FF55)";
  EXPECT_EQ(p.colour_at(24, 0).fg_index, 37) << "shade in cyan (00AAAA)";

  com1.send("Hello from the station\r\n\x1b[12;30H\x1b[1;33mYELLOW\x1b[0m\x1b[25;1Hbottom");
  ASSERT_TRUE(p.wait_for_text("bottom")) << p.screen_dump();
  EXPECT_EQ(p.row_text(5).substr(0, 22), "Hello from the station");
  EXPECT_EQ(p.row_text(11).substr(29, 6), "YELLOW");
  EXPECT_EQ(p.colour_at(11, 29).fg_index, 227) << "bright yellow (FFFF55)";
  EXPECT_EQ(p.row_text(23).substr(0, 6), "bottom") << "row 25 lands in row 23";
  EXPECT_EQ(p.row_text(24).substr(0, 6), repeat("▓", 2)) << "the status line stays";

  p.send("at\r");
  EXPECT_NE(com1.read_until("at\r").find("at\r"), std::string::npos);

  EXPECT_EQ(leave(p), 0);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_EQ(p.screen_dump().find("before term"), 0u) << p.screen_dump();
}

TEST(term_process, com2_in_upper_case_with_its_parameters) {
  far_end com2;
  test::pty_process::options o = term_with(com2, {"com2", "9600n81"});
  o.env["COM1"] = "none";
  o.env["COM2"] = com2.path();
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("COM2 -- PORT OPENED")) << p.screen_dump();
  EXPECT_EQ(p.row_text(24), repeat("▓", 10) + "DTR" + repeat("▓", 47) + "COM2▓9600N81" + repeat("▓", 8));
  EXPECT_EQ(leave(p), 0);
}

TEST(term_process, a_failed_open_leaves_its_messages_on_the_users_screen) {
  far_end com1;
  test::pty_process p(term_with(com1, {"COM1", "COM2"}));
  EXPECT_EQ(p.wait_exit(), 2);
  EXPECT_FALSE(p.alternate_screen_active());
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find("before term"), 0u) << screen;
  EXPECT_NE(screen.find(" Term {COM1 | COM2} {param str Example: 9600N81}"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TERM: Couldn't open COM1 using COM2 for parameters -- ABORTING"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error code = 2"), std::string::npos) << screen;
}

TEST(term_process, each_open_error_is_the_exit_status) {
  far_end com1;
  for (auto [arg, code] : {std::pair{"9600X81", 4}, std::pair{"9600N91", 8}, std::pair{"9600N83", 16}}) {
    test::pty_process p(term_with(com1, {arg}));
    EXPECT_EQ(p.wait_exit(), code) << arg;
    EXPECT_NE(p.screen_dump().find("Error code = " + std::to_string(code)), std::string::npos) << p.screen_dump();
  }
}

}  // namespace
