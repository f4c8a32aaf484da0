// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS: data area, timer tick (INT 08h -> INT 1Ch), keyboard buffer, video services, speaker.
#include "pc/bios.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/host_calendar.h"
#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/ring.h"
#include "pc/screen.h"

namespace pc {
namespace {

// The BIOS's state: the data area at 0040h, the clock it started from, the keyboard buffer and
// the speaker.
struct bios_data : detail::machine_part {
  // The words of keys already taken are zeroed: the keys of a password typed at the console.
  void wipe_spent() override { wipe_ring_spent(keys, size_t(key_head), size_t(key_count)); }

  uint8_t bda[256] = {};
  int64_t calendar_start_s = 0;  // local calendar time at power-on
  // The keyboard buffer: 16 words, as on a PC, of which 15 hold keys.
  std::array<uint16_t, 16> keys{};
  int key_head = 0, key_count = 0;
  std::vector<std::function<void()>> keyboard_hooks;
  int beeps = 0;
};

bios_data& bios() { return detail::part<bios_data>(); }

}  // namespace

namespace detail {

namespace {

void bios_timer_isr() {
  uint32_t ticks = bda_dword(bda_tick_count) + 1;
  if (ticks >= ticks_per_day) {
    ticks = 0;
    set_bda_byte(bda_midnight, 1);
  }
  set_bda_dword(bda_tick_count, ticks);
  call_interrupt(0x1C);
  machine_pic().io_write(pic_command, pic_eoi);  // the BIOS's own EOI is not a program access
}

void bios_dummy_isr() {}

void bios_default_irq() { machine_pic().io_write(pic_command, pic_eoi); }

// Ticks that only the count hears, counted at once; not while the count is at its day's end.
bool count_ticks(int64_t n) {
  const uint32_t ticks = bda_dword(bda_tick_count);
  if (ticks >= ticks_per_day) return false;
  const int64_t counted = int64_t(ticks) + n;
  if (counted >= ticks_per_day) set_bda_byte(bda_midnight, 1);
  set_bda_dword(bda_tick_count, uint32_t(counted % ticks_per_day));
  return true;
}

}  // namespace

void install_bios_vectors() {
  auto& s = m();
  s.vectors[0x08] = bios_timer_isr;
  for (int v = 0x09; v <= 0x0F; ++v) s.vectors[v] = bios_default_irq;
  s.vectors[0x1C] = bios_dummy_isr;
  machine_timer().set_counting_handlers(0x08, bios_timer_isr, 0x1C, bios_dummy_isr, count_ticks);
}

void start_bios() {
  auto& b = bios();
  const machine_config& config = m().config;
  if (config.calendar_start_s >= 0) {
    b.calendar_start_s = config.calendar_start_s;
  } else {
    b.calendar_start_s = installed_host_calendar().local_seconds_now();
  }
  std::memset(b.bda, 0, sizeof b.bda);
  int mode = config.video_mode == 7 ? 7 : 3;
  b.bda[bda_video_mode] = uint8_t(mode);
  set_bda_word(bda_video_columns, screen_cols);
  b.bda[bda_video_rows] = screen_rows - 1;
  int64_t sec_of_day = ((b.calendar_start_s % 86400) + 86400) % 86400;
  set_bda_dword(bda_tick_count, uint32_t(sec_of_day * tick_denominator / 65536));
  reset_video(mode);
}

}  // namespace detail

using detail::m;
using detail::video_cursor;

int64_t bios_calendar_start_s() { return bios().calendar_start_s; }
uint8_t bda_byte(uint16_t offset) { return bios().bda[offset & 0xFF]; }
uint16_t bda_word(uint16_t offset) { return uint16_t(bda_byte(offset) | bda_byte(offset + 1) << 8); }
uint32_t bda_dword(uint16_t offset) { return bda_word(offset) | uint32_t(bda_word(offset + 2)) << 16; }
void set_bda_byte(uint16_t offset, uint8_t value) { bios().bda[offset & 0xFF] = value; }
void set_bda_word(uint16_t offset, uint16_t value) {
  set_bda_byte(offset, uint8_t(value));
  set_bda_byte(offset + 1, uint8_t(value >> 8));
}
void set_bda_dword(uint16_t offset, uint32_t value) {
  set_bda_word(offset, uint16_t(value));
  set_bda_word(offset + 2, uint16_t(value >> 16));
}

void bios_list_com(int n, uart* port) {
  const uint16_t slot = uint16_t(bda_com_base + 2 * (n - 1));
  set_bda_word(slot, port ? port->base() : 0);
  if (!port) return;
  port->when_absent([slot, base = port->base()] {
    if (bda_word(slot) == base) set_bda_word(slot, 0);
  });
}

namespace {

// The hooks on the keyboard service, at a read or a check for a key.
void run_keyboard_hooks() {
  auto& hooks = bios().keyboard_hooks;
  for (size_t i = 0; i < hooks.size(); ++i) hooks[i]();  // a hook may hook another
}

bool more_keys_can_come() {
  auto& s = m();
  return s.config.clock == clock_kind::real || detail::input_to_come();
}

}  // namespace

uint16_t bios_read_key() {
  auto& b = bios();
  safe_point();
  for (;;) {
    run_keyboard_hooks();
    if (b.key_count > 0) {
      uint16_t k = b.keys[size_t(b.key_head)];
      b.key_head = (b.key_head + 1) % int(b.keys.size());
      --b.key_count;
      look_again();  // keys queued behind the buffer may follow into the room
      note_activity();
      return k;
    }
    if (!more_keys_can_come()) throw stuck("pc: the program waits for a key that nobody scripted");
    detail::program_waits_for_key();
  }
}

bool bios_key_ready(uint16_t* key) {
  auto& b = bios();
  safe_point();
  run_keyboard_hooks();
  if (b.key_count == 0) {
    detail::program_found_no_key();
    run_keyboard_hooks();
  }
  if (b.key_count == 0) return false;
  if (key) *key = b.keys[size_t(b.key_head)];
  return true;
}

bool keyboard_push(uint16_t key) {
  auto& s = m();
  auto& b = bios();
  const int size = int(b.keys.size());
  if (b.key_count >= size - 1) return false;
  b.keys[size_t((b.key_head + b.key_count) % size)] = key;
  ++b.key_count;
  s.sched.last_activity_us = s.sched.now_us;
  return true;
}

int keyboard_buffered() { return bios().key_count; }

std::array<uint16_t, 16> keyboard_buffer_words() { return bios().keys; }

void hook_keyboard_service(std::function<void()> hook) { bios().keyboard_hooks.push_back(std::move(hook)); }

void bios_set_cursor(int row, int col) {
  auto& c = video_cursor();
  c.row = std::clamp(row, 0, screen_rows - 1);
  c.col = std::clamp(col, 0, screen_cols - 1);
}

void bios_get_cursor(int* row, int* col) {
  if (row) *row = video_cursor().row;
  if (col) *col = video_cursor().col;
}

void bios_set_cursor_shape(uint8_t start, uint8_t end) {
  video_cursor().shape_start = start;
  video_cursor().shape_end = end;
}

uint16_t bios_get_cursor_shape() { return uint16_t(video_cursor().shape_start << 8 | video_cursor().shape_end); }
uint8_t bios_video_mode() { return bda_byte(bda_video_mode); }

void bios_teletype(uint8_t ch) {
  auto& c = video_cursor();
  auto scroll = [&] {
    std::memmove(video_memory(), video_memory() + screen_cols, sizeof(cell) * screen_cols * (screen_rows - 1));
    for (int x = 0; x < screen_cols; ++x) video_memory()[(screen_rows - 1) * screen_cols + x] = cell{' ', 0x07};
  };
  switch (ch) {
    case '\r': c.col = 0; return;
    case '\n':
      if (++c.row >= screen_rows) { c.row = screen_rows - 1; scroll(); }
      return;
    case '\b': if (c.col > 0) --c.col; return;
    case 7: speaker_beep(); return;
    default: break;
  }
  video_memory()[c.row * screen_cols + c.col].ch = ch;
  if (++c.col >= screen_cols) {
    c.col = 0;
    if (++c.row >= screen_rows) { c.row = screen_rows - 1; scroll(); }
  }
}

void speaker_beep() { ++bios().beeps; }
int beep_count() { return bios().beeps; }

}  // namespace pc
