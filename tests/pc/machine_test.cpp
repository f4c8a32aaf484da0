// SPDX-License-Identifier: GPL-2.0-or-later
// The machine core: PIC, interrupt delivery and the flag, timer and clocks, keyboard, trace.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "pc/pic.h"
#include "pc/power.h"
#include "pc/trace.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_helpers.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::machine_test;

std::vector<int> delivered;
void isr_irq3() {
  delivered.push_back(3);
  pc::outp(0x20, 0x63);
}
void isr_irq4() {
  delivered.push_back(4);
  EXPECT_FALSE(pc::interrupts_enabled()) << "a handler runs with the flag clear";
  pc::outp(0x20, 0x64);
}
void isr_irq4_no_eoi() { delivered.push_back(4); }

class pic_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    delivered.clear();
    pc::dos_set_vector(0x0B, isr_irq3);
    pc::dos_set_vector(0x0C, isr_irq4);
    pc::outp(0x21, 0xE7);  // IRQ 3 and 4 unmasked, timer masked
  }
};

TEST_F(pic_test, delivers_on_rising_edge_in_priority_order) {
  pc::disable();
  pc::set_irq(4, 1, true);
  pc::set_irq(3, 1, true);
  pc::safe_point();
  EXPECT_TRUE(delivered.empty()) << "nothing is delivered while the flag is clear";
  pc::enable();
  EXPECT_EQ(delivered, (std::vector<int>{3, 4}));
  // The lines stay high: no new edge, no new request.
  pc::safe_point();
  EXPECT_EQ(delivered.size(), 2u);
  pc::set_irq(4, 1, false);
  pc::set_irq(4, 1, true);
  pc::safe_point();
  EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(pic_test, masked_and_in_service_lines_wait) {
  pc::outp(0x21, 0xF7);  // IRQ 4 masked
  pc::set_irq(4, 1, true);
  pc::safe_point();
  EXPECT_TRUE(delivered.empty());
  pc::outp(0x21, 0xE7);
  EXPECT_EQ(delivered, (std::vector<int>{4}));

  // Without an EOI the line stays in service and blocks itself and lower priorities.
  pc::dos_set_vector(0x0B, isr_irq4_no_eoi);
  pc::set_irq(3, 1, true);
  pc::safe_point();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(pc::machine_pic().isr() & 0x08, 0x08);
  pc::set_irq(4, 1, false);
  pc::set_irq(4, 1, true);
  pc::safe_point();
  EXPECT_EQ(delivered.size(), 2u) << "IRQ 4 waits while IRQ 3 is in service";
  pc::outp(0x20, 0x20);  // non-specific EOI clears the highest in service
  EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(pic_test, shared_line_is_wired_or_and_reads_back_registers) {
  pc::set_irq(4, 1, true);
  pc::set_irq(4, 2, true);
  pc::set_irq(4, 1, false);
  pc::safe_point();
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(pc::inp(0x21), 0xE7);
  pc::disable();
  pc::set_irq(3, 1, true);
  pc::outp(0x20, 0x0A);
  EXPECT_EQ(pc::inp(0x20) & 0x08, 0x08) << "IRR shows the request";
  pc::enable();
}

TEST_F(machine_test, restore_flags_puts_back_what_was_saved) {
  pc::enable();
  unsigned f = pc::save_flags();
  pc::disable();
  EXPECT_FALSE(pc::interrupts_enabled());
  pc::restore_flags(f);
  EXPECT_TRUE(pc::interrupts_enabled());
  pc::disable();
  f = pc::save_flags();
  pc::restore_flags(f);
  EXPECT_FALSE(pc::interrupts_enabled());
  pc::enable();
}

TEST_F(machine_test, unclaimed_ports_read_ff) {
  EXPECT_EQ(pc::inp(0x3F8), 0xFF);
  pc::outp(0x3F8, 0x12);
  EXPECT_EQ(pc::inp(0x3FD), 0xFF);
}

int user_ticks = 0;
int user_ticks_off_time = 0;  // handler calls at another time than a tick's own
void count_tick() {
  ++user_ticks;
  const int64_t now = pc::now_us(), k = now * 1193182 / (65536LL * 1000000);
  if ((k * 65536LL * 1000000 + 1193181) / 1193182 != now) ++user_ticks_off_time;
}

TEST_F(machine_test, timer_runs_int_08_then_int_1c_at_18_2_hz) {
  user_ticks = 0;
  pc::dos_set_vector(0x1C, count_tick);
  uint32_t start = pc::bda_dword(pc::bda_tick_count);
  run_for_ms(10000);
  // 10 s at 1193182/65536 Hz is 182.06 ticks.
  EXPECT_NEAR(user_ticks, 182, 1);
  EXPECT_EQ(pc::bda_dword(pc::bda_tick_count) - start, uint32_t(user_ticks));
}

// The machine delivers a tick once every device is at the tick's time: a handler never runs
// in the middle of the devices being brought up to date.
struct time_keeping_device : pc::device {
  int64_t up_to_us = -1;
  void advance(int64_t now_us) override { up_to_us = now_us; }
};
const time_keeping_device* last_device = nullptr;
int ticks_behind = 0;  // ticks heard while a device was not yet at their time
void tick_checking_device() {
  ++user_ticks;
  if (last_device->up_to_us != pc::now_us()) ++ticks_behind;
}

TEST_F(machine_test, a_tick_is_delivered_once_every_device_is_at_its_time) {
  last_device = &pc::attach_device(std::make_unique<time_keeping_device>());
  user_ticks = ticks_behind = 0;
  pc::dos_set_vector(0x1C, tick_checking_device);
  run_for_ms(1000);
  EXPECT_NEAR(user_ticks, 18, 1);
  EXPECT_EQ(ticks_behind, 0);
}

TEST_F(machine_test, virtual_clock_jumps_to_the_next_event) {
  int64_t t0 = pc::now_us();
  pc::idle();
  int64_t t1 = pc::now_us();
  EXPECT_GT(t1, t0);
  EXPECT_LE(t1 - t0, 54926) << "the next event is at most one timer tick away";
}

// A device that counts how often it is brought up to date; a write to its port (when it has
// one) sets an event going at the present time.
struct counting_device : pc::device {
  int advances = 0;
  int64_t at = pc::no_event;  // the event, until it has run
  int64_t ran_at = -1;
  void advance(int64_t now_us) override {
    ++advances;
    if (now_us >= at) {
      ran_at = now_us;
      at = pc::no_event;
    }
  }
  void io_write(uint16_t, uint8_t) override { at = pc::now_us(); }
  void plan(pc::agenda& a) const override { a.at(at); }
};

// Between two events a port access brings its own device up to date and leaves the others
// alone; what an access sets going is run at the next safe point all the same, and an event
// that falls due runs at its time. An observer of the whole machine sees every safe point, at
// its time, and that makes the devices no busier.
TEST_F(machine_test, between_events_a_port_access_looks_at_its_own_device_only) {
  auto& own = pc::attach_device(std::make_unique<counting_device>());
  auto& other = pc::attach_device(std::make_unique<counting_device>());
  pc::claim_ports(0x300, 1, &own);
  const int64_t t0 = pc::now_us();
  other.at = t0 + 10000;
  pc::look_again();
  pc::safe_point();
  const int others_before = other.advances;
  for (int i = 0; i < 1000; ++i) pc::inp(0x300);
  EXPECT_GE(own.advances, 1000);
  EXPECT_EQ(other.advances, others_before) << "nothing of the other's was due";

  pc::outp(0x300, 1);
  pc::safe_point();
  EXPECT_EQ(own.ran_at, t0) << "the event the write set going ran at once";

  while (pc::now_us() < t0 + 10000) pc::idle();
  EXPECT_EQ(other.ran_at, t0 + 10000);

  auto seen = std::make_shared<std::vector<int64_t>>();  // the observer lives as long as the machine
  pc::observe_safe_points([seen](int64_t now_us) { seen->push_back(now_us); });
  const int others_watched = other.advances;
  for (int i = 0; i < 100; ++i) pc::inp(0x300);
  ASSERT_EQ(seen->size(), 100u);
  EXPECT_EQ(seen->back(), pc::now_us());
  EXPECT_EQ(other.advances, others_watched) << "an observer makes the other devices no busier";
}

// A device that posts when the clock moves ends a wait for a time there, as the timer's tick
// does: the idle point knows no device of its own.
struct clock_device : pc::device {
  int64_t moves_at = pc::no_event;
  void advance(int64_t now_us) override {
    if (now_us >= moves_at) moves_at = pc::no_event;
  }
  void plan(pc::agenda& a) const override { a.clock_moves(moves_at); }
};

TEST_F(machine_test, a_wait_for_a_time_ends_when_any_device_says_the_clock_moves) {
  auto& clock = pc::attach_device(std::make_unique<clock_device>());
  pc::idle();
  const int64_t t0 = pc::now_us();
  clock.moves_at = t0 + 1000;
  pc::look_again();
  pc::idle();
  EXPECT_EQ(pc::now_us(), t0 + 1000) << "the wait ends when the clock moves, before the tick";
  pc::idle();
  EXPECT_GT(pc::now_us(), t0 + 1000) << "then the tick ends the next";
}

// A device that must end the program asks the machine: the ending runs once every device is up
// to date, outside every device's advance.
bool inside_advance = false;
struct ending_device : counting_device {
  void advance(int64_t now_us) override {
    inside_advance = true;
    const bool due = now_us >= at;
    counting_device::advance(now_us);
    if (due) pc::end_program([] { throw pc::program_exit{inside_advance ? 1 : 0}; });
    inside_advance = false;
  }
};

TEST_F(machine_test, an_ending_a_device_asks_for_runs_outside_the_devices) {
  auto& ending = pc::attach_device(std::make_unique<ending_device>());
  auto& later = pc::attach_device(std::make_unique<counting_device>());
  const int64_t t0 = pc::now_us();
  ending.at = t0 + 1000;
  later.at = t0 + 1000;
  pc::look_again();
  try {
    for (int i = 0; i < 100; ++i) pc::idle();
    FAIL() << "the program did not end";
  } catch (const pc::program_exit& e) {
    EXPECT_EQ(e.code, 0) << "the ending ran inside a device's advance";
  }
  EXPECT_EQ(later.ran_at, t0 + 1000) << "every device was brought up to date first";
}

TEST_F(machine_test, rtl_clock_moves_in_tick_steps_and_idles_on_repeat) {
  int32_t a = pc::rtl_clock_ms();
  const int64_t a_us = pc::now_us();
  int32_t b = pc::rtl_clock_ms();
  EXPECT_EQ(b, a) << "a first repeat may be a new wait's first reading: it is handed over at once";
  EXPECT_EQ(pc::now_us(), a_us);
  int32_t c = pc::rtl_clock_ms();
  EXPECT_GT(c, a) << "a second repeat is a program spinning: it waits for the clock to move";
  int step = c - a;
  EXPECT_TRUE(step == 50 || step == 60 || step == 0 || step == 10) << step;
  // 600 ms of waiting on the DOS clock lands within one step of 600 ms of machine time.
  int64_t start_us = pc::now_us();
  int32_t deadline = pc::rtl_clock_ms() + 600;
  while (pc::rtl_clock_ms() < deadline) {
  }
  EXPECT_NEAR(double(pc::now_us() - start_us) / 1000, 600, 60);
}

TEST(machine_calendar, time_of_day_and_date_cross_midnight) {
  auto cfg = test::virtual_machine();
  cfg.calendar_start_s = test::test_calendar_start + 14 * 3600 - 2;  // 23:59:58
  pc::power_on(cfg);
  pc::dos_time t = pc::dos_get_time();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(pc::dos_get_date().day, 22);
  int32_t s0 = pc::rtl_time();
  int32_t ms0 = pc::rtl_clock_ms();
  int64_t until = pc::now_us() + 4000000;
  while (pc::now_us() < until) pc::idle();
  EXPECT_EQ(pc::dos_get_date().day, 23);
  EXPECT_EQ(pc::dos_get_time().hour, 0);
  EXPECT_NEAR(pc::rtl_time() - s0, 4, 1);
  // The BIOS day of 0x1800B0 ticks is 0.34 s longer than a day, so the clock jumps at midnight.
  EXPECT_NEAR(pc::rtl_clock_ms() - ms0, 4000, 300) << "the millisecond clock does not wrap at midnight";
  pc::power_off();
}

// A program waiting for a key waits once, however long the key takes; the clocks are right
// when they are next read. A handler on the timer is called for every tick, at the tick's own
// time, when the machine is back: the program waiting for the key alone cannot tell.
struct rest_case {
  const char* what;
  int64_t calendar_offset_s;  // the machine's start, from the test day's 10:00
  int64_t wait_s;             // until the key
  bool hooked;
};

void PrintTo(const rest_case& c, std::ostream* os) { *os << c.what; }

class machine_rest : public ::testing::TestWithParam<rest_case> {
 protected:
  void TearDown() override { pc::power_off(); }
};

TEST_P(machine_rest, a_key_wait_wakes_only_for_what_is_heard) {
  const rest_case& c = GetParam();
  auto cfg = test::virtual_machine();
  cfg.calendar_start_s = test::test_calendar_start + c.calendar_offset_s;
  pc::power_on(cfg);
  user_ticks = user_ticks_off_time = 0;
  if (c.hooked) pc::dos_set_vector(0x1C, count_tick);
  const uint32_t ticks0 = pc::bda_dword(pc::bda_tick_count);
  const int day0 = pc::dos_get_date().day;
  const int64_t start_us = pc::now_us();
  test::script_key_at(start_us + c.wait_s * 1000000, 0x1C0D);
  const int64_t waits0 = pc::idle_waits();
  EXPECT_EQ(pc::bios_read_key(), 0x1C0D);
  const int64_t waits = pc::idle_waits() - waits0;
  const int64_t ticks_passed = pc::now_us() * 1193182 / (65536LL * 1000000) - start_us * 1193182 / (65536LL * 1000000);
  EXPECT_LE(waits, 1) << "no wake-up for a tick";
  if (c.hooked) {
    EXPECT_EQ(user_ticks, ticks_passed);
    EXPECT_EQ(user_ticks_off_time, 0);
  }
  const uint32_t day_ticks = 0x1800B0;
  const int64_t expected = (int64_t(ticks0) + ticks_passed) % day_ticks;
  EXPECT_EQ(pc::bda_dword(pc::bda_tick_count), uint32_t(expected)) << "the BIOS count is caught up";
  const bool crossed = int64_t(ticks0) + ticks_passed >= day_ticks;
  EXPECT_EQ(pc::dos_get_date().day, day0 + (crossed ? 1 : 0));
  const pc::dos_time t = pc::dos_get_time();
  const int64_t second_of_day = ((c.calendar_offset_s + 10 * 3600 + c.wait_s) % 86400 + 86400) % 86400;
  EXPECT_NEAR(t.hour * 3600 + t.minute * 60 + t.second, second_of_day, 1);
}

INSTANTIATE_TEST_SUITE_P(
    waits, machine_rest,
    ::testing::Values(rest_case{"ten_minutes", 0, 600, false}, rest_case{"ten_minutes_hooked", 0, 600, true},
                      rest_case{"over_midnight", 14 * 3600 - 60, 120, false},
                      rest_case{"three_hours", 0, 3 * 3600, false}),
    [](const ::testing::TestParamInfo<rest_case>& info) { return std::string(info.param.what); });

// A look for a key between other work that reads a clock (is Esc down while we wait for a
// time?) returns by the next tick even with nothing on the timer and nothing else due; a
// program that only looks for keys (and its ports) waits for what comes, ticks or no ticks.
TEST_F(machine_test, a_look_for_a_key_returns_by_the_next_tick_only_to_a_program_reading_a_clock) {
  user_ticks = 0;
  pc::dos_set_vector(0x1C, count_tick);
  test::script_key_at(pc::now_us() + 600 * 1000000LL, 0x011B);
  const int64_t start = pc::now_us();
  pc::rtl_clock_ms();
  EXPECT_FALSE(pc::bios_key_ready(nullptr));
  EXPECT_LE(pc::now_us() - start, 54926);
  const int64_t waits0 = pc::idle_waits();
  EXPECT_TRUE(pc::bios_key_ready(nullptr));
  EXPECT_EQ(pc::idle_waits() - waits0, 1) << "no wake-up for the ticks in between";
  EXPECT_GE(pc::now_us() - start, 600 * 1000000LL);
  EXPECT_NEAR(user_ticks, 600 * 1193182 / 65536, 1) << "each tick's handler ran all the same";
  EXPECT_EQ(pc::bios_read_key(), 0x011B);
  pc::dos_get_time();  // the DOS time is a clock too
  const int64_t after = pc::now_us();
  EXPECT_FALSE(pc::bios_key_ready(nullptr));
  EXPECT_LE(pc::now_us() - after, 54926);
}

// A device whose port raises IRQ 4 when written, as a UART's interrupt enable does at once.
struct raising_device : pc::device {
  void io_write(uint16_t, uint8_t) override {
    pc::set_irq(4, 1, false);
    pc::set_irq(4, 1, true);
  }
};

int raised_seen = 0;
void isr_raised() {
  ++raised_seen;
  pc::outp(0x20, 0x64);
}

// A handler that runs after the program last looked (on the way to a key check, or on the way
// into a wait) may have brought what the program waits for: the wait it would start ends at
// once, as the PC's busy loop would have come round to it, and the next one waits as ever.
struct look_again_case {
  const char* what;
  std::function<void()> wait;  // the idle point the program comes to
};

void PrintTo(const look_again_case& c, std::ostream* os) { *os << c.what; }

class machine_look_again : public machine_test, public ::testing::WithParamInterface<look_again_case> {};

TEST_P(machine_look_again, a_handler_since_the_last_look_ends_the_next_wait_at_once) {
  auto& dev = pc::attach_device(std::make_unique<raising_device>());
  pc::claim_ports(0x300, 1, &dev);
  raised_seen = 0;
  pc::dos_set_vector(0x0C, isr_raised);
  pc::outp(0x21, 0xEF);  // IRQ 4 unmasked
  test::script_key_at(pc::now_us() + 600 * 1000000LL, 0x1C0D);
  pc::idle();  // the program has come back from an idle point: what ran so far it has seen

  pc::outp(0x300, 1);
  ASSERT_EQ(raised_seen, 1);
  const int64_t t0 = pc::now_us(), waits0 = pc::idle_waits();
  GetParam().wait();
  EXPECT_EQ(pc::now_us(), t0) << "the program looks again before anything waits";
  EXPECT_EQ(pc::idle_waits(), waits0);
  GetParam().wait();
  EXPECT_GT(pc::now_us(), t0) << "with nothing new since, it waits";
}

INSTANTIATE_TEST_SUITE_P(
    idle_points, machine_look_again,
    ::testing::Values(look_again_case{"key_check", [] { (void)pc::bios_key_ready(nullptr); }},
                      look_again_case{"wait_for_a_tick", [] { pc::idle(); }}),
    [](const ::testing::TestParamInfo<look_again_case>& info) { return std::string(info.param.what); });

// A program that busy-waits on the DOS clock still sees it move at every tick.
TEST_F(machine_test, a_clock_read_that_repeats_waits_for_the_next_tick_unhooked) {
  const int64_t waits0 = pc::idle_waits();
  const int32_t start = pc::rtl_clock_ms();
  while (pc::rtl_clock_ms() - start < 1000) {
  }
  EXPECT_NEAR(pc::idle_waits() - waits0, 18, 1);
}

TEST_F(machine_test, keyboard_kinds_of_scripted_keys) {
  test::type_keys({0x1E61});
  test::script_keys({0x3062});
  test::script_key_at(pc::now_us() + 500000, 0x2E63);
  EXPECT_EQ(pc::bios_read_key(), 0x1E61);
  uint16_t k = 0;
  EXPECT_TRUE(pc::bios_key_ready(&k));
  EXPECT_EQ(k, 0x3062) << "an on-demand key arrives when the program looks";
  EXPECT_EQ(pc::bios_read_key(), 0x3062);
  int64_t before = pc::now_us();
  EXPECT_EQ(pc::bios_read_key(), 0x2E63);
  EXPECT_GE(pc::now_us() - before, 400000) << "a timed key waits for its time";
  EXPECT_THROW(pc::bios_read_key(), pc::stuck);
}

TEST_F(machine_test, keyboard_buffer_holds_fifteen_keys) {
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::keyboard_push(uint16_t(0x1E61 + i)));
  EXPECT_FALSE(pc::keyboard_push(0x1F73));
  EXPECT_EQ(pc::keyboard_buffered(), 15);
}

TEST_F(machine_test, dos_exit_runs_the_exit_handler) {
  EXPECT_EQ(test::exit_code_of([] { pc::dos_exit(3); }), 3);
}

TEST_F(machine_test, exit_handlers_run_once_in_reverse_and_say_they_run) {
  std::vector<int> order;
  bool running_inside = false;
  pc::at_exit([&] { order.push_back(1); });
  pc::at_exit([&] {
    order.push_back(2);
    pc::run_exit_handlers();  // a nested call finds nothing more to run
    running_inside = pc::exit_handlers_running();
  });
  EXPECT_FALSE(pc::exit_handlers_running());
  pc::run_exit_handlers();
  pc::run_exit_handlers();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(running_inside);
  EXPECT_FALSE(pc::exit_handlers_running());
}

TEST_F(machine_test, allocation_failure_injection) {
  pc::fail_allocations_after(1);
  void* a = pc::far_alloc(16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(pc::far_alloc(16), nullptr);
  pc::far_free(a);
  pc::fail_allocations_after(-1);
  a = pc::far_alloc(16);
  EXPECT_NE(a, nullptr);
  pc::far_free(a);
}

TEST_F(machine_test, stdout_capture_and_teletype_to_screen) {
  pc::dos_write_stdout("abc\n");
  EXPECT_EQ(pc::captured_stdout(), "abc\n");
  pc::set_stdout_mode(pc::stdout_mode::screen);
  pc::bios_set_cursor(24, 0);
  pc::video_cell(1, 0).ch = 'X';
  pc::dos_write_stdout("line\n");
  EXPECT_EQ(pc::screen_text(23, 0, 4), "line") << "LF on the last row scrolls";
  EXPECT_EQ(pc::screen_text(0, 0, 1), "X");
  EXPECT_EQ(pc::cursor().row, 24);
  EXPECT_EQ(pc::cursor().col, 0);
}

TEST(machine_trace, lines_for_ports_interrupts_and_vectors_mode_0600) {
  test::scratch_dir dir("pc_trace");
  const std::string path = dir.file("trace.txt");
  auto cfg = test::virtual_machine();
  cfg.trace_path = path;
  pc::power_on(cfg);
  pc::outp(0x21, 0xEF);
  (void)pc::inp(0x21);
  pc::dos_set_vector(0x0C, isr_irq4);
  pc::set_irq(4, 1, true);
  pc::safe_point();
  pc::power_off();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "0 out 21 ef\n0 in 21 ef\n0 setvec c\n0 irq c\n0 out 20 64\n");
}

}  // namespace
