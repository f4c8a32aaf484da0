// State shared by the files of pc/ only.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/screen.h"
#include "pc/timer.h"

namespace pc::detail {

struct machine_state {
  machine_config config;
  int64_t host_start_ns = 0;    // real clock: host monotonic time at power-on
  int64_t now_us = 0;           // machine time
  int64_t last_activity_us = 0;
  int64_t last_fd_check_us = 0;
  int64_t waits = 0;
  bool replaying = false;       // handlers run at an earlier time than the host's
  // Nothing is due before this machine time: no device event, no tick, no scripted key. A safe
  // point before it only moves the clock; 0 when the devices must be looked at again.
  int64_t calm_until_us = 0;
  // A device accessed since: what it will do next is not in the calm yet. Its own accesses
  // bring it up to date anyway, so its next event is worked out only when another safe point
  // comes.
  const device* touched = nullptr;
  struct flexible_deadline {
    int64_t due_us, latest_us;
  };
  std::vector<flexible_deadline> flexible_deadlines;  // kept between idle points for its storage
  std::vector<pollfd> poll_fds;                      // the same
  std::vector<size_t> poll_ends;
  std::vector<std::function<void(int64_t)>> observers;
  bool interrupt_flag = true;
  int delivering = 0;
  std::vector<std::unique_ptr<device>> devices;
  device* ports[0x400] = {};    // the ISA I/O space the PC decodes
  pic* the_pic = nullptr;
  timer* the_timer = nullptr;
  isr vectors[256] = {};
  uint8_t bda[256] = {};
  int day_offset = 0;           // days since power-on, kept by the midnight flag
  int64_t calendar_start_s = 0;
  // keyboard
  std::deque<uint16_t> key_buffer;
  std::function<void()> key_feeder;
  // screen
  cell video[screen_rows * screen_cols];
  cursor_state cur;
  int beeps = 0;
  // dos
  stdout_mode out_mode = stdout_mode::capture;
  int out_fd = 1;
  std::string captured;
  int alloc_successes_left = -1;
  int32_t rtl_start_ms = 0;
  // The run-time clocks' last reading: which clock (0 none yet), its value, and how many
  // readings of it in a row, with no reading of the other clock between, have repeated it.
  int last_clock = 0;
  int32_t last_reading = 0;
  int repeated_readings = 0;
  // exit
  std::vector<std::function<void()>> exit_handlers;
  std::function<void(int)> exit_handler;
  std::FILE* trace = nullptr;
};

// The machine powered on, or nullptr; asked at every port access, hence inline.
extern machine_state* powered_state;
[[noreturn]] void not_powered();
inline machine_state& m() {
  if (!powered_state) [[unlikely]]
    not_powered();
  return *powered_state;
}
void install_bios_vectors();
void init_bios_data();
// Run the handlers of what is requested and may be delivered now. Asked several times at every
// port access, nearly always with nothing to do (the flag clear in a handler, nothing requested).
void deliver_requested();
inline void deliver_interrupts() {
  auto& s = m();
  if (s.interrupt_flag && s.the_pic && s.the_pic->deliverable() >= 0) deliver_requested();
}
// The calm hears what the device last accessed will do next, unless the coming access is to
// that device again (which brings it up to date itself).
void note_touched_now();
inline void note_touched(const device* accessing) {
  auto& s = m();
  if (s.touched && s.touched != accessing) note_touched_now();
}
// update_devices before an access to one of accessing's ports: that device is brought up to
// date by the access, so what it will do next need not be looked at yet.
void update_devices_for(const device* accessing);
// update_devices on the virtual clock: to a later machine time.
void update_devices_to(int64_t target_us);
// An idle point; until_tick: the wait ends at the next tick at the latest, whoever hears it (a
// clock read that would repeat, a look for a key that finds none). Otherwise (a read of a key)
// the machine waits for what can wake it: a key, a byte, a signal, a tick somebody hears.
void idle_point(bool until_tick);

}  // namespace pc::detail
