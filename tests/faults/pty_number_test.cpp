// A pty never comes back: once its far end is gone the kernel gives its number to the next
// pty anyone makes (a new terminal window, say). A wire must not take that stranger's
// terminal, whether it was given the pty's own path or a link left pointing at it; a wire on
// a link pointed at a new pty (as a replugged adapter's name) still opens it.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/tty_wire.h"
#include "tests/support/process_helpers.h"

namespace {

constexpr int64_t much_later_us = 10000000;  // several reopen intervals on

// A pty pair standing for someone else's terminal.
struct stranger {
  int master = -1, slave = -1;
  std::string path;
  explicit stranger(const termios& settings) {
    char name[128];
    termios t = settings;
    if (openpty(&master, &slave, name, &t, nullptr) == 0) path = name;
  }
  ~stranger() {
    close(master);
    close(slave);
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
};

// Makes ptys until one has the number path had; nullptr if other programs keep taking it.
std::unique_ptr<stranger> pty_at(const std::string& path) {
  std::vector<std::unique_ptr<stranger>> others;
  for (int tries = 0; tries < 64; ++tries) {
    auto s = std::make_unique<stranger>(test::cooked_device_settings());
    if (s->path == path) return s;
    others.push_back(std::move(s));
  }
  return nullptr;
}

// The wire's far end goes; the wire sees the hang-up.
void lose_far_end(std::unique_ptr<host::tty_wire>& w, const std::string& path) {
  {
    test::far_end device;
    std::string error;
    if (!path.empty()) {
      ASSERT_TRUE(test::repoint_link(path, device.path()));
    }
    w = host::tty_wire::open(path.empty() ? device.path() : path, error);
    ASSERT_TRUE(w) << error;
    w->set_format({4800, 8, 'N', 1});
  }
  pc::rx_char c;
  w->readable(0);  // poll reports the hang-up
  EXPECT_FALSE(w->receive(c, 0));
  ASSERT_FALSE(w->present());
}

// Gives the wire several chances to reopen; whether it did.
bool reopens(host::tty_wire& w, int64_t from_us) {
  pc::rx_char c;
  for (int64_t t = from_us; t <= from_us + much_later_us && !w.present(); t += 500000) w.receive(c, t);
  w.transmit('x', from_us + much_later_us);
  return w.present();
}

TEST(faults_pty_number, a_wire_does_not_take_the_next_pty_with_its_old_number) {
  test::scratch_dir dir("pty_number");
  struct way {
    const char* what;
    std::string link;  // empty: the pty's own path
  };
  for (const way& how : {way{"its own path", ""}, way{"a link left pointing at it", dir.file("ttyUSB0")}}) {
    SCOPED_TRACE(how.what);
    std::unique_ptr<host::tty_wire> w;
    lose_far_end(w, how.link);
    if (HasFatalFailure()) return;
    std::string number = w->name();
    if (!how.link.empty()) number = std::filesystem::read_symlink(how.link).string();

    auto other = pty_at(number);
    if (!other) GTEST_SKIP() << "the number " << number << " went to another program";
    EXPECT_FALSE(reopens(*w, 0)) << "the wire took " << number << ", a pty it never had";
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other->settings())) << "the stranger's terminal";
    w.reset();
    EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other->settings()));
  }
}

// The link, pointed at a new pty after the old one went, is followed; and when that one goes
// in turn, the link pointed back at the first number (someone else's pty now) is not.
TEST(faults_pty_number, a_link_pointed_at_a_new_pty_is_followed) {
  test::scratch_dir dir("pty_number");
  const std::string link = dir.file("ttyUSB0");
  std::unique_ptr<host::tty_wire> w;
  lose_far_end(w, link);
  if (HasFatalFailure()) return;
  const std::string first = std::filesystem::read_symlink(link).string();
  auto holder = pty_at(first);  // keeps the first number taken, so the next pty has another
  if (!holder) GTEST_SKIP() << "the number " << first << " went to another program";
  {
    test::far_end next;
    ASSERT_NE(next.path(), first);
    ASSERT_TRUE(test::repoint_link(link, next.path()));
    EXPECT_TRUE(reopens(*w, 0)) << "the link now leads to " << next.path();
    EXPECT_FALSE(test::same_settings(next.original(), next.settings())) << "the new pty is set up";
  }
  pc::rx_char c;
  w->readable(2 * much_later_us);
  EXPECT_FALSE(w->receive(c, 2 * much_later_us));
  ASSERT_FALSE(w->present());
  ASSERT_TRUE(test::repoint_link(link, first));
  EXPECT_FALSE(reopens(*w, 3 * much_later_us)) << "the link leads back to " << first << ", lost before";
  EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), holder->settings()));
}

}  // namespace
