// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/serial/alarm.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace test {

void alarm_clock::advance(int64_t now_us) {
  // An action may set new alarms: take the due ones out first.
  auto split = std::stable_partition(actions_.begin(), actions_.end(),
                                     [&](const timed_action& a) { return a.at_us > now_us; });
  std::vector<timed_action> due(std::make_move_iterator(split), std::make_move_iterator(actions_.end()));
  actions_.erase(split, actions_.end());
  for (auto& a : due) a.action();
}

void alarm_clock::plan(pc::agenda& a) const {
  for (auto& action : actions_) a.at(action.at_us);
}

alarm_clock& attach_alarm() { return pc::attach_device(std::make_unique<alarm_clock>()); }

}  // namespace test
