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

int64_t alarm_clock::next_event_us() const {
  int64_t next = pc::no_event;
  for (auto& a : actions_) next = std::min(next, a.at_us);
  return next;
}

alarm_clock& attach_alarm() { return pc::attach_device(std::make_unique<alarm_clock>()); }

}  // namespace test
