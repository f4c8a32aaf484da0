// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/terminal_device.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "host/waitable_fd.h"
#include "host/terminal_tty.h"
#include "pc/bios.h"
#include "pc/ring.h"
#include "pc/screen.h"

namespace host {
namespace {

volatile sig_atomic_t resize_noted = 0;

constexpr uint16_t key_alt_x = 0x2D00;
constexpr uint16_t key_ctrl_c = 0x2E03;
constexpr uint8_t video_mode_mono = 7;
constexpr char bell = '\a';

// Text broken at blanks into lines of at most width characters (a longer word is cut).
std::vector<std::string> wrapped(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    size_t word_end = std::min(text.find(' '), text.size());
    std::string_view word = text.substr(0, std::min(word_end, width));
    text.remove_prefix(word.size());
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string terminal_size_message(int rows, int cols) {
  std::string text = "The terminal is " + std::to_string(cols) + "x" + std::to_string(rows) + "; the program needs " +
                     std::to_string(pc::screen_cols) + "x" + std::to_string(pc::screen_rows) +
                     ". Enlarge it, or press Alt-X or Ctrl-C to leave.";
  std::string out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  int row = 1;
  for (const std::string& line : wrapped(text, size_t(std::max(cols, 1)))) {
    if (row > rows) break;
    out += "\x1b[" + std::to_string(row++) + ";1H" + line;
  }
  // The hidden cursor at the top left, as on the page: out of the way of a further shrink.
  return out + "\x1b[H";
}

void terminal_note_resize() { resize_noted = 1; }

terminal_device::terminal_device(terminal_link link)
    : link_(std::move(link)), writer_(link_.depth), beeps_seen_(pc::beep_count()) {
  check_size();
  if (!link_.early_input.empty()) {
    decoder_.feed(link_.early_input, pc::now_us(), decoded_);
    explicit_bzero(link_.early_input.data(), link_.early_input.size());
    link_.early_input.clear();
  }
}

terminal_device::~terminal_device() {
  if (link_.gone) link_.gone();
}

void terminal_device::check_size() {
  int r = 0, c = 0;
  if (!terminal_size(link_.out_fd, r, c)) return;  // a terminal that cannot tell is taken as big enough
  rows_ = r;
  cols_ = c;
  too_small_ = r < pc::screen_rows || c < pc::screen_cols;
  message_due_ = too_small_;
  // A resized terminal keeps nothing reliable of what it showed.
  writer_.invalidate();
}

void terminal_device::read_input(int64_t now_us) {
  input_ready_ = false;
  char buf[read_size];
  ssize_t n = ::read(link_.in_fd, buf, sizeof buf);
  if (n > 0) {
    decoder_.feed({buf, size_t(n)}, now_us, decoded_);
    explicit_bzero(buf, size_t(n));
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    input_open_ = false;  // hung up: stop watching it, or every idle wait would end at once
  }
}

void terminal_device::take_keys() {
  for (uint16_t key : decoded_) {
    if (!too_small_) {
      if (pending_count_ < pending_.size()) pending_[(pending_head_ + pending_count_++) % pending_.size()] = key;
    } else if (key == key_alt_x || key == key_ctrl_c) {
      if (link_.leave) link_.leave();
    }
  }
  decoded_.clear();
  while (pending_count_ > 0 && pc::keyboard_push(pending_[pending_head_])) {
    pending_head_ = (pending_head_ + 1) % pending_.size();
    --pending_count_;
  }
}

void terminal_device::advance(int64_t now_us) {
  if (!attached_) return;
  if (resize_noted) {
    resize_noted = 0;
    check_size();
  }
  if (input_ready_ && input_open_ && pending_count_ < pending_limit) read_input(now_us);
  decoder_.expire(now_us, decoded_);
  take_keys();
  if (!too_small_ && now_us - last_flush_us_ >= busy_flush_us && now_us - last_look_us_ >= busy_flush_us)
    show_changes(now_us);
}

// A lone ESC's delay is on time. The busy flush is due by the clock while the program works,
// but wakes nobody and needs no step of its own: an idle program has had its changes flushed
// before it waits, or deferred, and a machine catching up on a long wait looks once, at the end.
void terminal_device::plan(pc::agenda& a) const {
  if (!attached_) return;
  a.at(decoder_.deadline_us());
  if (!too_small_) a.unseen(std::max(last_flush_us_, last_look_us_) + busy_flush_us);
  if (deferred_ && !too_small_) a.window(last_flush_us_ + frame_us, last_flush_us_ + 2 * frame_us);
  if (input_open_ && pending_count_ < pending_limit) {
    a.wait_readable(fd_waitable(link_.in_fd));
    a.look_while_busy(fd_waitable(link_.in_fd), busy_look_us);
  }
}

bool terminal_device::input_to_come() const { return attached_ && (pending_count_ > 0 || decoder_.holding()); }

void terminal_device::waitables_ready(std::span<const pc::watched> found, int64_t now_us) {
  (void)now_us;
  for (const pc::watched& p : found) {
    if (p.readable)
      input_ready_ = true;
    else if (p.hung_up)
      input_open_ = false;  // hung up: stop watching it, or every idle wait would end at once
  }
}

void terminal_device::wipe_spent() {
  pc::wipe_ring_spent(pending_, pending_head_, pending_count_);
  if (decoded_.empty()) {  // keys decoded are passed on at once: what the storage holds is spent
    decoded_.assign(decoded_.capacity(), 0);
    decoded_.clear();
  }
  decoder_.wipe_spent();
}

void terminal_device::show_size_message() {
  message_due_ = false;
  beeps_seen_ = pc::beep_count();  // a bell nobody could see the reason for stays silent
  out_ = terminal_size_message(rows_, cols_);
  terminal_write_all(link_.out_fd, out_);
}

void terminal_device::flush(int64_t now_us, bool mono) {
  out_.clear();
  writer_.render(pc::video_memory(), pc::cursor(), mono, out_);
  int beeps = pc::beep_count();
  if (beeps != beeps_seen_) out_ += bell;
  beeps_seen_ = beeps;
  terminal_write_all(link_.out_fd, out_);
  ++flushes_;
  last_flush_us_ = now_us;
  deferred_ = false;
}

void terminal_device::before_idle(int64_t now_us) {
  if (!attached_) return;
  if (too_small_) {
    if (message_due_) show_size_message();
    return;
  }
  deferred_ = !show_changes(now_us);
}

// Flush what changed; false when a change has to wait, the last flush being less than a frame ago.
bool terminal_device::show_changes(int64_t now_us) {
  last_look_us_ = now_us;
  bool mono = pc::bios_video_mode() == video_mode_mono;
  if (pc::beep_count() == beeps_seen_ && writer_.up_to_date(pc::video_memory(), pc::cursor(), mono)) return true;
  if (flushes_ > 0 && now_us - last_flush_us_ < frame_us) return false;
  flush(now_us, mono);
  return true;
}

}  // namespace host
