// SPDX-License-Identifier: GPL-2.0-or-later
// A device that does nothing but run test actions at given machine times, so that a change
// (a modem line, an interrupt) can happen in the middle of a wait of the code under test.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/machine.h"

namespace test {

class alarm_clock : public pc::device {
 public:
  void at(int64_t at_us, std::function<void()> action) { actions_.push_back({at_us, std::move(action)}); }
  void advance(int64_t now_us) override;
  void plan(pc::agenda& a) const override;

 private:
  struct timed_action {
    int64_t at_us;
    std::function<void()> action;
  };
  std::vector<timed_action> actions_;
};

// An alarm clock attached to the machine (which owns it).
alarm_clock& attach_alarm();

}  // namespace test
