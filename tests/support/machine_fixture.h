// SPDX-License-Identifier: GPL-2.0-or-later
// A headless machine on the virtual clock for tests, and a scripted peer for a wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/screen.h"
#include "pc/wire.h"

namespace test {

// Calendar start of test machines: 2026-12-22 10:00:00.
constexpr int64_t test_calendar_start = 1797933600;

pc::machine_config virtual_machine(int video_mode = 3);

// Powers a headless virtual-clock machine on for each test and off afterwards; dos_exit throws
// pc::program_exit so that a test can see the exit code.
class machine_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Let machine time pass by idling (devices and interrupts run meanwhile).
  static void run_for_ms(int64_t ms);
  static void run_until(const std::function<bool()>& done, int64_t limit_ms = 60000);
};

// Run fn and return the exit code it ends the program with; fails the test if it returns.
int exit_code_of(const std::function<void()>& fn);

// A scripted peer on the far end of a wire: records what the UART sends (with times) and
// delivers bytes that the test queues, each at its own machine time.
class scripted_wire : public pc::peer_wire {
 public:
  struct sent {
    uint8_t ch;
    int64_t at_us;
  };
  struct shared {
    std::vector<sent> sent_bytes;
    std::deque<std::pair<int64_t, pc::rx_char>> incoming;
    pc::line_format format;
    bool dtr = false, rts = false, brk = false;
    pc::modem_lines lines{true, true, true, false};
    // The lines keep their answer, as a pty's do: nobody asks for them on a schedule.
    bool lines_fixed = false;
    // Called for every transmitted byte; may queue a reply.
    std::function<void(uint8_t, int64_t)> on_transmit;
    std::string sent_text() const;
  };

  explicit scripted_wire(std::shared_ptr<shared> s) : s_(std::move(s)) {}
  std::string name() const override { return "scripted"; }
  void set(const pc::line_setting& setting) override;
  pc::modem_lines modem() override { return s_->lines; }
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  pc::wire_outlook outlook() const override;

 private:
  std::shared_ptr<shared> s_;
};

// Queue bytes to arrive at machine time at_us (one per char_us after the first).
void queue_bytes(scripted_wire::shared& s, int64_t at_us, const std::string& bytes, int64_t char_us = 0);

}  // namespace test
