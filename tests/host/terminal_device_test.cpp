// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal device on a machine with the virtual clock, over a pty pair: the test is the
// user's terminal emulator on the master side.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_device.h"
#include "host/terminal_tty.h"
#include "pc/bios.h"
#include "pc/screen.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

// What a device asks of the machine's scheduler now.
pc::agenda asked(const pc::device& d) {
  pc::agenda a(pc::plan_for::running);
  d.plan(a);
  return a;
}

class terminal_device_test : public test::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    termios t;
    tcgetattr(slave_, &t);
    termios raw = host::terminal_raw_termios(t);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    machine_test::TearDown();
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  host::terminal_device& attach() {
    host::terminal_link link;
    link.in_fd = slave_;
    link.out_fd = slave_;
    link.depth = host::colour_depth::sixteen;
    link.leave = [this] { ++leaves_; };
    return pc::attach_device(std::make_unique<host::terminal_device>(std::move(link)));
  }

  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Type bytes and let the device read them: the pty hands them over asynchronously, so wait
  // (with a deadline) until they are there, then reach an idle point.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    pc::idle();
  }

  // What the device has written so far.
  std::string output() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    for (int wait_ms = 200; poll(&p, 1, wait_ms) == 1; wait_ms = 20) {
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }

  int master_ = -1, slave_ = -1;
  int leaves_ = 0;
};

// Whether memory holds three characters of text in a row, as bytes or as the low bytes of key
// words: a piece of a password is as bad as the whole. (Three, not two: the device's clock
// readings would hold some pair of bytes now and then.)
bool holds_piece(const void* memory, size_t size, std::string_view text) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (size_t step : {size_t(1), size_t(2)})
    for (size_t at = 0; at + 2 * step < size; ++at)
      for (size_t i = 0; i + 2 < text.size(); ++i)
        if (bytes[at] == uint8_t(text[i]) && bytes[at + step] == uint8_t(text[i + 1]) &&
            bytes[at + 2 * step] == uint8_t(text[i + 2]))
          return true;
  return false;
}

// Once a password typed at the console has been read, one wipe of the machine leaves no copy of
// its keys in the BIOS keyboard buffer or in the terminal device they came through; the keys
// typed behind it and not yet read stay.
TEST_F(terminal_device_test, a_wipe_leaves_no_key_of_a_typed_password_but_the_waiting_ones) {
  const std::string secret = "Qz7xKw";
  auto& dev = attach();
  type(secret + "ab");
  for (char ch : secret) ASSERT_EQ(pc::bios_read_key() & 0xFF, uint8_t(ch));
  auto bios_holds = [&] {
    auto words = pc::keyboard_buffer_words();
    return holds_piece(words.data(), sizeof words, secret);
  };
  auto device_holds = [&] { return holds_piece(&dev, sizeof dev, secret); };
  ASSERT_TRUE(bios_holds()) << "the keys' copies are there to be found";
  ASSERT_TRUE(device_holds());
  pc::wipe_spent();
  EXPECT_FALSE(bios_holds());
  EXPECT_FALSE(device_holds());
  EXPECT_EQ(pc::bios_read_key() & 0xFF, 'a');
  EXPECT_EQ(pc::bios_read_key() & 0xFF, 'b');
}

TEST_F(terminal_device_test, typed_keys_reach_the_bios_buffer) {
  attach();
  type("a\x1b[A\r");
  EXPECT_EQ(pc::bios_read_key(), 0x1E61);
  EXPECT_EQ(pc::bios_read_key(), 0x4800);
  EXPECT_EQ(pc::bios_read_key(), 0x1C0D);
}

TEST_F(terminal_device_test, a_lone_escape_arrives_after_the_delay_without_more_input) {
  attach();
  int64_t t0 = pc::now_us();
  type("\x1b");
  EXPECT_EQ(pc::bios_read_key(), 0x011B);
  EXPECT_GE(pc::now_us() - t0, host::key_escape_delay_us);
  EXPECT_LT(pc::now_us() - t0, host::key_escape_delay_us + 1000) << "the machine woke for the delay";
}

TEST_F(terminal_device_test, pasted_text_longer_than_the_bios_buffer_arrives_in_order) {
  attach();
  std::string text;
  for (int i = 0; i < 200; ++i) text += char('a' + i % 26);
  type(text);
  const int64_t waits = pc::idle_waits();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(pc::bios_read_key() & 0xFF, uint16_t('a' + i % 26)) << "key " << i;
  EXPECT_EQ(pc::idle_waits(), waits) << "each key taken makes room for the next at once";
}

TEST_F(terminal_device_test, the_screen_is_flushed_at_most_once_a_frame_and_never_left_behind) {
  auto& dev = attach();
  pc::idle();
  ASSERT_EQ(dev.flushes(), 1) << "the first idle point draws the page";
  EXPECT_NE(output().find("\x1b[2J"), std::string::npos);

  // A flush, and a change right after it: the next is due one frame later.
  pc::video_cell(3, 2).ch = 'P';
  const int64_t t = pc::now_us(), frame = host::terminal_device::frame_us;
  dev.before_idle(t);
  ASSERT_EQ(dev.flushes(), 2);
  EXPECT_EQ(asked(dev).latest_us(), pc::no_event) << "flushed: nothing to come back for";
  pc::video_cell(3, 3).ch = 'Q';
  dev.before_idle(t);
  EXPECT_EQ(dev.flushes(), 2) << "too soon: deferred";
  EXPECT_EQ(asked(dev).earliest_us(), t + frame) << "due a frame after the last";
  EXPECT_EQ(asked(dev).latest_us(), t + 2 * frame) << "and never more than a frame late";
  pc::idle();
  EXPECT_EQ(pc::now_us(), t + 2 * frame) << "with nothing else to wake for, at the end of its window";
  pc::idle();
  EXPECT_EQ(dev.flushes(), 3);
  EXPECT_EQ(dev.last_flush_us(), t + 2 * frame);
  EXPECT_NE(output().find('Q'), std::string::npos);

  // Changes at every idle point: one flush per frame.
  for (int i = 0; i < 50; ++i) {
    pc::video_cell(4, i).ch = 'x';
    int64_t before = dev.last_flush_us();
    int n = dev.flushes();
    pc::idle();
    if (dev.flushes() != n) {
      EXPECT_GE(dev.last_flush_us() - before, host::terminal_device::frame_us);
    }
  }

  // A program that blocks for a key sees its last change on the screen before the key comes.
  pc::idle();
  output();
  pc::video_cell(9, 9).ch = 'Z';
  int64_t changed_at = pc::now_us();
  test::script_key_at(changed_at + 500000, 0x1E61);
  EXPECT_EQ(pc::bios_read_key(), 0x1E61);
  EXPECT_LE(dev.last_flush_us(), changed_at + host::terminal_device::frame_us);
  EXPECT_NE(output().find('Z'), std::string::npos);
}

// A deferred flush joins a wake-up due for something else within the next frame instead of
// making one of its own; with none there it comes at its own time (above).
TEST_F(terminal_device_test, a_deferred_flush_joins_a_wake_up_that_comes_anyway) {
  auto& dev = attach();
  pc::idle();
  pc::video_cell(3, 2).ch = 'P';
  const int64_t flushed_at = pc::now_us();
  dev.before_idle(flushed_at);
  ASSERT_EQ(dev.last_flush_us(), flushed_at);
  pc::video_cell(3, 3).ch = 'Q';
  const int64_t key_at = flushed_at + host::terminal_device::frame_us + 5000;
  test::script_key_at(key_at, 0x1E61);
  const int64_t waits = pc::idle_waits();
  EXPECT_EQ(pc::bios_read_key(), 0x1E61);
  EXPECT_EQ(pc::idle_waits() - waits, 1) << "one wake-up, for the key";
  EXPECT_EQ(pc::now_us(), key_at);
  dev.before_idle(pc::now_us());  // the program's next idle point
  EXPECT_EQ(dev.last_flush_us(), key_at) << "the flush went with it";
  EXPECT_NE(output().find('Q'), std::string::npos);
}

// A program that never idles (a stream faster than it handles) still shows its changes: the
// safe points flush them at least ten times a second of machine time.
TEST_F(terminal_device_test, a_program_that_never_idles_still_has_its_screen_flushed) {
  auto& dev = attach();
  pc::idle();
  output();
  int flushes = dev.flushes();
  int64_t start = pc::now_us(), end = start + 2000000;
  // How long each change waited for the flush that showed it.
  int64_t unshown_since = -1, longest_wait = 0, last = dev.last_flush_us();
  for (int64_t t = start + 1000; t <= end; t += 1000) {
    pc::video_cell(5, int(t / 1000) % 80).ch = char('a' + t / 1000 % 26);
    if (unshown_since < 0) unshown_since = t;
    dev.advance(t);
    if (dev.last_flush_us() != last) {
      last = dev.last_flush_us();
      longest_wait = std::max(longest_wait, last - unshown_since);
      unshown_since = -1;
    }
  }
  EXPECT_GE(dev.flushes() - flushes, 20);
  EXPECT_LE(longest_wait, 100000);
  EXPECT_LE(end - last, 100000) << "the last changes are on the screen";
  EXPECT_NE(output().find("\x1b["), std::string::npos);

  // An unchanged page is compared now and then, never written again.
  flushes = dev.flushes();
  for (int64_t t = start + 2001000; t <= start + 3000000; t += 1000) dev.advance(t);
  EXPECT_LE(dev.flushes() - flushes, 1);
  flushes = dev.flushes();
  for (int64_t t = start + 3001000; t <= start + 4000000; t += 1000) dev.advance(t);
  EXPECT_EQ(dev.flushes(), flushes);
}

TEST_F(terminal_device_test, nothing_is_written_when_nothing_changed) {
  auto& dev = attach();
  pc::idle();
  output();
  for (int i = 0; i < 10; ++i) pc::idle();
  EXPECT_EQ(dev.flushes(), 1);
  EXPECT_EQ(output(), "");
}

TEST_F(terminal_device_test, the_speaker_rings_the_bell) {
  attach();
  pc::idle();
  output();
  pc::speaker_beep();
  test::machine_test::run_for_ms(50);
  EXPECT_EQ(output(), "\a");
}

TEST_F(terminal_device_test, a_small_terminal_gets_a_message_and_keys_wait_until_it_grows) {
  resize(20, 70);
  auto& dev = attach();
  EXPECT_TRUE(dev.too_small());
  pc::idle();
  std::string shown = output();
  EXPECT_NE(shown.find("The terminal is 70x20; the program needs 80x25."), std::string::npos) << shown;
  type("q");
  EXPECT_EQ(pc::keyboard_buffered(), 0) << "keys typed blind are dropped";
  EXPECT_EQ(leaves_, 0);
  type("\x1bx");
  EXPECT_EQ(leaves_, 1) << "Alt-X leaves";
  type("\x03");
  EXPECT_EQ(leaves_, 2) << "Ctrl-C leaves";

  pc::video_cell(0, 0) = pc::cell{'K', 0x1F};
  resize(25, 80);
  host::terminal_note_resize();
  pc::idle();
  pc::idle();
  EXPECT_FALSE(dev.too_small());
  shown = output();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos) << "everything redrawn";
  EXPECT_NE(shown.find('K'), std::string::npos);
  type("q");
  EXPECT_EQ(pc::bios_read_key(), 0x1071);
}

// The message fits any terminal of 20 columns or more, broken at blanks, and names both ways out.
TEST(terminal_size_message, is_wrapped_to_the_width_and_names_both_ways_out) {
  const std::string whole =
      "The terminal is W; the program needs 80x25. Enlarge it, or press Alt-X or Ctrl-C to leave.";
  for (int cols : {20, 21, 33, 50, 70, 79, 200}) {
    SCOPED_TRACE(cols);
    std::string size = std::to_string(cols) + "x10";
    std::string out = host::terminal_size_message(10, cols);
    std::vector<std::string> lines;
    for (int row = 1;; ++row) {
      std::string at = "\x1b[" + std::to_string(row) + ";1H";
      size_t from = out.find(at);
      if (from == std::string::npos) break;
      from += at.size();
      size_t to = out.find("\x1b[", from);
      lines.push_back(out.substr(from, to == std::string::npos ? std::string::npos : to - from));
    }
    ASSERT_FALSE(lines.empty()) << out;
    std::string joined;
    for (const auto& line : lines) {
      EXPECT_LE(line.size(), size_t(cols)) << line;
      EXPECT_TRUE(!line.empty() && line.front() != ' ' && line.back() != ' ') << "[" << line << "]";
      joined += (joined.empty() ? "" : " ") + line;
    }
    std::string want = whole;
    want.replace(want.find('W'), 1, size);
    EXPECT_EQ(joined, want);
  }
  std::string few_rows = host::terminal_size_message(2, 20);
  EXPECT_EQ(few_rows.find("\x1b[3;1H"), std::string::npos) << "nothing below the terminal's last row";
}

TEST_F(terminal_device_test, resizing_redraws_everything) {
  auto& dev = attach();
  pc::idle();
  output();
  resize(40, 120);
  host::terminal_note_resize();
  test::machine_test::run_for_ms(50);
  EXPECT_EQ(dev.flushes(), 2);
  EXPECT_NE(output().find("\x1b[2J"), std::string::npos);
}

TEST_F(terminal_device_test, a_hung_up_terminal_is_no_longer_watched) {
  auto& dev = attach();
  close(master_);
  master_ = -1;
  pc::idle();
  pc::idle();
  pc::agenda::waitables fds;
  pc::agenda a(pc::plan_for::sleep_for_time, &fds);
  dev.plan(a);
  EXPECT_TRUE(fds.waits.empty());
}

}  // namespace
