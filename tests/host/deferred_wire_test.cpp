// SPDX-License-Identifier: GPL-2.0-or-later
// A port's wire taken only when the program first uses it: once open, everything the UART asks
// of a wire is the opened wire's own answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/deferred_wire.h"
#include "pc/machine.h"

namespace {

// A host peer with a few characters read already and lines that cannot change, as a pty is.
class buffered_peer final : public pc::peer_wire {
 public:
  std::string name() const override { return "peer"; }
  void transmit(uint8_t ch, int64_t) override { sent += char(ch); }
  bool receive(pc::rx_char& out, int64_t) override {
    if (waiting.empty()) return false;
    out = {uint8_t(waiting.front()), 0};
    waiting.erase(0, 1);
    return true;
  }
  void readable(int64_t) override { ++readable_calls; }
  void step(int64_t now_us) override { stepped_at = now_us; }
  pc::wire_outlook outlook() const override {
    return {.buffered = waiting.size(), .watch = pc::waitable{7}, .step_us = 1234, .modem_fixed = true};
  }

  std::string waiting = "abc", sent;
  int readable_calls = 0;
  int64_t stepped_at = -1;
};

TEST(deferred_wire, before_it_opens_it_is_a_silent_line_and_after_it_is_the_opened_one) {
  buffered_peer* peer = nullptr;
  int opens = 0;
  host::deferred_wire w(
      "COM1=peer",
      [&](std::string&) {
        ++opens;
        auto p = std::make_unique<buffered_peer>();
        peer = p.get();
        return std::unique_ptr<pc::wire>(std::move(p));
      },
      nullptr);
  pc::rx_char c;
  EXPECT_TRUE(w.outlook().watch.none());
  EXPECT_EQ(w.outlook().buffered, 0u);
  EXPECT_FALSE(w.outlook().modem_fixed);
  EXPECT_FALSE(w.receive(c, 0));
  EXPECT_EQ(w.outlook().step_us, pc::no_event);

  std::string error;
  ASSERT_TRUE(w.open(error)) << error;
  ASSERT_TRUE(w.open(error));
  EXPECT_EQ(opens, 1) << "opened once";
  // The UART paces, samples and watches by these: a wire that hid them would hold what it
  // has read back from the program.
  EXPECT_EQ(w.outlook().watch, pc::waitable{7});
  EXPECT_EQ(w.outlook().buffered, 3u);
  EXPECT_TRUE(w.outlook().modem_fixed);
  EXPECT_EQ(w.outlook().step_us, 1234);
  w.step(1234);
  EXPECT_EQ(peer->stepped_at, 1234);
  w.readable(5);
  EXPECT_EQ(peer->readable_calls, 1);
  ASSERT_TRUE(w.receive(c, 10));
  EXPECT_EQ(c.value, 'a');
  EXPECT_EQ(w.outlook().buffered, 2u);
  w.transmit('x', 20);
  EXPECT_EQ(peer->sent, "x");
}

TEST(deferred_wire, an_open_that_fails_says_why_and_stays_silent) {
  std::string said;
  host::deferred_wire w(
      "COM2=/dev/ttyUSB9",
      [](std::string& error) {
        error = "No such file or directory";
        return std::unique_ptr<pc::wire>();
      },
      [&](const std::string& why) { said += why + "\n"; });
  std::string error;
  EXPECT_FALSE(w.open(error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(said, "No such file or directory\n");
  pc::rx_char c;
  EXPECT_FALSE(w.receive(c, 0));
  EXPECT_EQ(w.outlook().buffered, 0u);
}

}  // namespace
