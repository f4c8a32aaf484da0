// A pty never comes back: once its far end is gone the kernel gives its number to the next
// pty anyone makes (a new terminal window, say). A wire on such a path must not take that
// stranger's terminal; a wire on a link (a replugged adapter's name, a link someone points at
// a new pty) still opens it again.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(faults_pty_number, a_wire_does_not_take_the_next_pty_with_its_old_number) {
  std::string path;
  std::unique_ptr<host::tty_wire> w;
  {
    test::far_end device;
    path = device.path();
    std::string error;
    w = host::tty_wire::open(path, error);
    ASSERT_TRUE(w) << error;
    w->set_format({4800, 8, 'N', 1});
  }  // the far end goes
  pc::rx_char c;
  w->readable(0);  // poll reports the hang-up
  EXPECT_FALSE(w->receive(c, 0));
  ASSERT_FALSE(w->present());

  auto other = pty_at(path);
  if (!other) GTEST_SKIP() << "the number " << path << " went to another program";
  for (int64_t t = 0; t <= much_later_us; t += 500000) EXPECT_FALSE(w->receive(c, t));
  w->transmit('x', much_later_us);
  EXPECT_FALSE(w->present()) << "the wire took " << path << ", a pty it never had";
  EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other->settings())) << "the stranger's terminal";
  w.reset();
  EXPECT_TRUE(test::same_settings(test::cooked_device_settings(), other->settings()));
}

}  // namespace
