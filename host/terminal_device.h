// SPDX-License-Identifier: GPL-2.0-or-later
// The user's terminal as a device of the machine: the text page drawn at idle points and the
// terminal's keys put into the BIOS keyboard buffer.
//
// Principles of operation. At an idle point the device flushes what changed on the page (and
// the bell, when the speaker beeped) in one write, at most once per frame time; a flush that
// comes too soon is deferred, and its window (from a frame after the last flush, for a frame)
// brings the machine back, so that it never blocks with the screen behind; it is done at the
// first wake-up in that window, one that is due for something else or its own. A program that
// never reaches an idle point (a stream faster than it handles) still has its changes flushed
// from the safe points, every busy flush time.
// Input is read when the machine's poll has found the terminal
// readable (at idle waits, and now and then while the program is busy), decoded and queued; queued keys enter
// the 16-key BIOS buffer as it has room, so pasted text keeps its order. A lone ESC's delay is
// the device's next event. A terminal smaller than the page gets a message instead of
// the page, wrapped to its width; keys are then dropped, except Alt-X and Ctrl-C, which
// leave the program.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/display_writer.h"
#include "host/keys_decoder.h"
#include "pc/machine.h"

namespace host {

struct terminal_link {
  int in_fd = 0, out_fd = 1;
  colour_depth depth = colour_depth::sixteen;
  // What the terminal sent before the device was there (keys typed ahead), taken as input.
  std::string early_input;
  // The user leaves while the terminal is too small (Alt-X or Ctrl-C).
  std::function<void()> leave;
  // The device is being destroyed (the machine is powered off).
  std::function<void()> gone;
};

class terminal_device : public pc::device {
 public:
  static constexpr int64_t frame_us = 1000000 / 60;
  // The longest a changing screen waits for a flush while the program never idles.
  static constexpr int64_t busy_flush_us = 50000;
  // Keys decoded ahead of the program; more input waits in the kernel.
  static constexpr size_t pending_limit = 1024;
  static constexpr size_t read_size = 4096;
  // How often a machine whose program never idles looks for keys: as often as for a line's
  // characters (pc/host_line.h), so a key typed during a busy loop is not left waiting.
  static constexpr int64_t busy_look_us = 500;

  explicit terminal_device(terminal_link link);
  ~terminal_device() override;

  void advance(int64_t now_us) override;
  void plan(pc::agenda& a) const override;
  bool input_to_come() const override;
  void waitables_ready(std::span<const pc::watched> found, int64_t now_us) override;
  void before_idle(int64_t now_us) override;
  // Zeroes what the keys typed so far left behind on their way to the BIOS buffer.
  void wipe_spent() override;

  // The terminal was closed: from now on the device does nothing.
  void detach() { attached_ = false; }
  // The terminal was given back and taken again: its size looked at and everything redrawn.
  void redraw() { check_size(); }
  bool too_small() const { return too_small_; }
  int flushes() const { return flushes_; }
  int64_t last_flush_us() const { return last_flush_us_; }

 private:
  void check_size();
  void read_input(int64_t now_us);
  void take_keys();
  void flush(int64_t now_us, bool mono);
  bool show_changes(int64_t now_us);
  void show_size_message();

  terminal_link link_;
  display_writer writer_;
  key_decoder decoder_;
  std::vector<uint16_t> decoded_;
  // Keys decoded and not yet in the BIOS buffer, in a ring a wipe can reach: room for the
  // limit and one more read, each byte read giving at most one key.
  std::array<uint16_t, pending_limit + read_size + 64> pending_{};
  size_t pending_head_ = 0, pending_count_ = 0;
  std::string out_;
  bool attached_ = true;
  bool input_open_ = true;
  bool input_ready_ = false;  // poll found the terminal readable
  bool too_small_ = false;
  bool message_due_ = false;
  bool deferred_ = false;     // a change waits for its flush
  int rows_ = 0, cols_ = 0;
  int beeps_seen_ = 0;
  int flushes_ = 0;
  int64_t last_flush_us_ = 0;
  int64_t last_look_us_ = 0;  // the last time the page was compared with what the terminal shows
};

// What a terminal of rows x cols smaller than the page shows: why, and both ways out (Alt-X and
// Ctrl-C), wrapped to its width.
std::string terminal_size_message(int rows, int cols);

// Safe in a signal handler: the terminal's size may have changed (SIGWINCH).
void terminal_note_resize();

}  // namespace host
