// SPDX-License-Identifier: GPL-2.0-or-later
// term started on COM1 in a scratch directory, for the tests of its key and line commands: keys
// as a user types them, things done at chosen machine times (a look at the screen while a
// prompt waits), a station that answers every command, and the files term writes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "linekit/console.h"
#include "linekit/ticks.h"
#include "term/key_table.h"
#include "term/line_commands.h"
#include "tests/term/term_fixture.h"
#include "tests/support/scripted_keys.h"

namespace test {

// Runs callbacks at machine times, from inside whatever the program is waiting in.
class timed_actions : public pc::device {
 public:
  void add(int64_t at_us, std::function<void()> fn) {
    actions_.push_back({at_us, std::move(fn)});
  }
  void advance(int64_t now_us) override {
    for (size_t i = 0; i < actions_.size();) {
      if (actions_[i].at_us <= now_us) {
        auto fn = std::move(actions_[i].fn);
        actions_.erase(actions_.begin() + long(i));
        fn();
      } else {
        ++i;
      }
    }
  }
  void plan(pc::agenda& a) const override {
    for (auto& action : actions_) a.at(action.at_us);
  }
  bool input_to_come() const override { return !actions_.empty(); }

 private:
  struct action {
    int64_t at_us;
    std::function<void()> fn;
  };
  std::vector<action> actions_;
};

// The screen's cells, the cursor and the console's state at one moment.
struct screen_shot {
  std::vector<pc::cell> cells;
  pc::cursor_state cursor;
  bool taken = false;
  std::string text(int row, int col, int count) const {
    std::string s;
    for (int c = col; c < col + count; ++c) s += char(cells[size_t(row * pc::screen_cols + c)].ch);
    return s;
  }
  uint8_t attr(int row, int col) const { return cells[size_t(row * pc::screen_cols + col)].attr; }
  uint8_t ch(int row, int col) const { return cells[size_t(row * pc::screen_cols + col)].ch; }
};

inline screen_shot take_screen() {
  screen_shot s;
  s.cells.assign(pc::video_memory(), pc::video_memory() + pc::screen_rows * pc::screen_cols);
  s.cursor = pc::cursor();
  s.taken = true;
  return s;
}

// The key code a US keyboard gives for a character (scan code 0 for the rest).
inline uint16_t key_of(char c) {
  static constexpr std::string_view rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2B};
  char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  uint8_t scan = 0;
  if (c == ' ') scan = 0x39;
  for (size_t r = 0; r < 4 && scan == 0; ++r) {
    size_t at = rows[r].find(lower);
    if (at != std::string_view::npos) scan = uint8_t(first_scan[r] + at);
  }
  return uint16_t(scan << 8 | uint8_t(c));
}

constexpr uint16_t key_enter = 0x1C0D;
constexpr uint16_t key_backspace = 0x0E08;

// One PC timer tick in microseconds.
constexpr double tick_us = double(pc::tick_numerator_us) / double(pc::tick_denominator);

class command_test : public term_test {
 protected:
  void SetUp() override {
    term_test::SetUp();
    char name[] = "/tmp/term_commands_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    scratch = name;
    previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(scratch);
    before_start();
    ASSERT_EQ(start({}), 0);
    actions = &pc::attach_device(std::make_unique<timed_actions>());
  }
  void TearDown() override {
    pc::fail_allocations_after(-1);
    term::reset_line_commands();
    term_test::TearDown();
    std::filesystem::current_path(previous_dir);
    std::filesystem::remove_all(scratch);
  }

  // For a look at the machine as it was before term started.
  virtual void before_start() {}

  // Keys typed one by one, each only once the program asks for a key.
  static void type(std::string_view text) {
    for (char c : text) test::script_keys({key_of(c)});
  }
  static void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t k : codes) test::script_keys({k});
  }
  // fn runs ms milliseconds from now, inside whatever the program waits in then.
  void at_ms(double ms, std::function<void()> fn) { actions->add(pc::now_us() + int64_t(ms * 1000), std::move(fn)); }
  // A look at the screen ms milliseconds from now.
  void shot_at_ms(double ms, screen_shot& into) {
    at_ms(ms, [&into] { into = take_screen(); });
  }
  // Keys arriving at set times, from ms milliseconds from now, one a millisecond.
  static void keys_at_ms(double ms, std::initializer_list<uint16_t> codes) {
    int64_t at = pc::now_us() + int64_t(ms * 1000);
    for (uint16_t k : codes) test::script_key_at(at, k), at += 1000;
  }

  // The station answers every CR it receives with reply, after_ms later.
  void answer_every_command(std::string reply = "\r\nOk\r\n", double after_ms = 20) {
    com1->on_transmit = [this, reply, after_ms](uint8_t ch, int64_t now) {
      if (ch == '\r') queue_bytes(*com1, now + int64_t(after_ms * 1000), reply, 2083);
    };
  }
  std::string sent() const { return com1->sent_text(); }
  // Lets what is queued go out (at 4800 bit/s a byte takes about 2 ms).
  static void drain(int64_t ms = 1000) { run_for_ms(ms); }

  // Waits for the next timer tick, so that a wait started now lasts whole ticks.
  static void align_to_tick() {
    uint32_t t = linekit::tick_count();
    run_until([t] { return linekit::tick_count() != t; });
  }

  static std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  std::filesystem::path scratch, previous_dir;
  timed_actions* actions = nullptr;
};

}  // namespace test
