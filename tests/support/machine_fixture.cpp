// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/machine_fixture.h"

#include <cstdlib>
#include <variant>

#include "host/posix_loop.h"
#include "pc/power.h"

namespace test {

namespace {

// With PC_TEST_TRACE_DIR set, every test machine writes its port trace there, one file per
// power-on named after the test: two builds' traces can then be compared line by line, times
// included, to see that a change inside the machine left every program's behaviour alone.
std::string test_trace_path() {
  const char* dir = std::getenv("PC_TEST_TRACE_DIR");
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!dir || !*dir || !test) return {};
  static std::string last_test;
  static int power_ons = 0;
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  power_ons = name == last_test ? power_ons + 1 : 0;
  last_test = name;
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(dir) + "/" + name + "." + std::to_string(power_ons);
}

}  // namespace

pc::machine_config virtual_machine(int video_mode) {
  pc::machine_config c;
  c.clock = pc::clock_kind::virtual_clock;
  // The host is only asked to look at descriptors: on the virtual clock a wait is a jump.
  c.host = &host::posix_loop();
  c.calendar_start_s = test_calendar_start;
  c.video_mode = video_mode;
  c.trace_path = test_trace_path();
  return c;
}

void machine_test::SetUp() {
  pc::power_on(virtual_machine());
  pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
}

void machine_test::TearDown() { pc::power_off(); }

void machine_test::run_for_ms(int64_t ms) {
  int64_t until = pc::now_us() + ms * 1000;
  while (pc::now_us() < until) pc::idle();
}

void machine_test::run_until(const std::function<bool()>& done, int64_t limit_ms) {
  int64_t until = pc::now_us() + limit_ms * 1000;
  while (!done()) {
    ASSERT_LT(pc::now_us(), until) << "condition not reached within " << limit_ms << " ms";
    pc::idle();
  }
}

int exit_code_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const pc::program_exit& e) {
    return e.code;
  }
  ADD_FAILURE() << "the program did not exit";
  return -1;
}

std::string scripted_wire::shared::sent_text() const {
  std::string out;
  for (auto& b : sent_bytes) out += char(b.ch);
  return out;
}

void scripted_wire::transmit(uint8_t ch, int64_t now_us) {
  s_->sent_bytes.push_back({ch, now_us});
  if (s_->on_transmit) s_->on_transmit(ch, now_us);
}

bool scripted_wire::receive(pc::rx_char& out, int64_t now_us) {
  if (s_->incoming.empty() || s_->incoming.front().first > now_us) return false;
  out = s_->incoming.front().second;
  s_->incoming.pop_front();
  return true;
}

void scripted_wire::set(const pc::line_setting& setting) {
  if (const auto* f = std::get_if<pc::line_format>(&setting)) s_->format = *f;
  if (const auto* c = std::get_if<pc::line_control>(&setting)) {
    s_->dtr = c->dtr;
    s_->rts = c->rts;
  }
  if (const auto* b = std::get_if<pc::line_break>(&setting)) s_->brk = b->on;
}

pc::wire_outlook scripted_wire::outlook() const {
  return {.next_char_us = s_->incoming.empty() ? pc::no_event : s_->incoming.front().first,
          .input_to_come = !s_->incoming.empty(),
          .modem_fixed = s_->lines_fixed};
}

void queue_bytes(scripted_wire::shared& s, int64_t at_us, const std::string& bytes, int64_t char_us) {
  for (char c : bytes) {
    int64_t t = at_us;
    if (!s.incoming.empty() && s.incoming.back().first > t) t = s.incoming.back().first;
    s.incoming.push_back({t, pc::rx_char{uint8_t(c), 0}});
    at_us = t + char_us;
  }
  if (pc::powered()) pc::look_again();
}

}  // namespace test
