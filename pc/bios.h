// SPDX-License-Identifier: GPL-2.0-or-later
// BIOS services and the BIOS data area at segment 0040h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pc/timer.h"
#include "pc/uart.h"

namespace pc {

// BIOS data area offsets.
constexpr uint16_t bda_com_base = 0x00;      // four words: COM1..COM4 base addresses
constexpr uint16_t bda_video_mode = 0x49;    // byte
constexpr uint16_t bda_video_columns = 0x4A; // word
constexpr uint16_t bda_tick_count = 0x6C;    // dword
constexpr uint16_t bda_midnight = 0x70;      // byte
constexpr uint16_t bda_video_rows = 0x84;    // byte: rows - 1

uint8_t bda_byte(uint16_t offset);
uint16_t bda_word(uint16_t offset);
uint32_t bda_dword(uint16_t offset);
void set_bda_byte(uint16_t offset, uint8_t value);
void set_bda_word(uint16_t offset, uint16_t value);
void set_bda_dword(uint16_t offset, uint32_t value);

// COMn (1..4) in the data area's list of ports: the UART's base, or 0 for none (nullptr). A
// UART whose wire cannot be opened leaves the list when the program first touches it.
void bios_list_com(int n, uart* port);

// Local calendar time at power-on (as pc::machine_config::calendar_start_s counts it).
int64_t bios_calendar_start_s();

// The timer's ticks in a day (see pc/timer.h).
constexpr uint32_t ticks_per_day = 0x1800B0;

// Keyboard (INT 16h). Key codes: scan code in the high byte, ASCII code in the low byte.
// Service 0: wait for a key and take it (an idle point while the buffer is empty).
uint16_t bios_read_key();
// Service 1: look at the next key without taking it; false (an idle point) when none.
bool bios_key_ready(uint16_t* key = nullptr);
// Host side: put a key into the 16-entry BIOS buffer; false when it is full.
bool keyboard_push(uint16_t key);
int keyboard_buffered();
// The buffer's 16 words as they stand, taken keys and all (what a wipe leaves), for tests.
std::array<uint16_t, 16> keyboard_buffer_words();

// A hook on the keyboard service (INT 16h), as a resident program hooks it: called, in the
// order hooked, each time the program reads or checks for a key, before the BIOS looks at the
// buffer; it may put keys into it. Hooks last until power-off.
void hook_keyboard_service(std::function<void()> hook);

// Video (INT 10h). The text page itself is in pc/screen.h.
void bios_set_cursor(int row, int col);
void bios_get_cursor(int* row, int* col);
// Cursor shape: start and end scan lines; bit 5 of start set hides the cursor.
void bios_set_cursor_shape(uint8_t start, uint8_t end);
uint16_t bios_get_cursor_shape();
uint8_t bios_video_mode();
// Teletype output at the cursor with scrolling (service 0Eh), in the attribute of the cell.
void bios_teletype(uint8_t ch);

// The speaker.
void speaker_beep();
int beep_count();

namespace detail {
// At power-on (pc/power.cpp): the data area, the calendar and the screen set up; the BIOS's
// handlers put in the vector table once DOS has started.
void start_bios();
void install_bios_vectors();
}  // namespace detail

}  // namespace pc
