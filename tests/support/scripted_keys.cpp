// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/scripted_keys.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "pc/bios.h"
#include "pc/machine.h"

namespace test {

namespace {

// The user, as a device of the machine that powered on last: it lives as long as that machine.
class key_script : public pc::device {
 public:
  // Types only when asked, as a user who types once he sees the program wait: at a read or a
  // check for a key with the buffer empty (the device lives as long as the machine's hooks).
  key_script() {
    pc::hook_keyboard_service([this] {
      if (pc::keyboard_buffered() == 0) feed();
    });
  }
  ~key_script() override {
    if (current == this) current = nullptr;
  }
  struct timed_key {
    int64_t at_us;
    uint16_t key;
  };
  std::deque<uint16_t> on_demand;
  std::deque<timed_key> timed;  // in time order

  void advance(int64_t now_us) override {
    while (!timed.empty() && timed.front().at_us <= now_us && pc::keyboard_push(timed.front().key))
      timed.pop_front();
  }
  void plan(pc::agenda& a) const override {
    if (!timed.empty()) a.at(timed.front().at_us);
  }
  bool input_to_come() const override { return !on_demand.empty() || !timed.empty(); }

  static key_script* current;

 private:
  void feed() {
    if (on_demand.empty() || !pc::keyboard_push(on_demand.front())) return;
    on_demand.pop_front();
  }
};

key_script* key_script::current = nullptr;

key_script& script() {
  if (!key_script::current) key_script::current = &pc::attach_device(std::make_unique<key_script>());
  return *key_script::current;
}

}  // namespace

void type_keys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) pc::keyboard_push(k);
}

void script_keys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) script().on_demand.push_back(k);
}

void script_key_at(int64_t at_us, uint16_t key) {
  auto& keys = script().timed;
  auto pos = std::upper_bound(keys.begin(), keys.end(), at_us,
                              [](int64_t t, const key_script::timed_key& k) { return t < k.at_us; });
  keys.insert(pos, key_script::timed_key{at_us, key});
  pc::look_again();  // the machine's calm did not know of the key
}

int scripted_keys_left() {
  int left = pc::keyboard_buffered();
  if (key_script::current) left += int(key_script::current->on_demand.size() + key_script::current->timed.size());
  return left;
}

}  // namespace test
