// SPDX-License-Identifier: GPL-2.0-or-later
// The line: an interrupt-driven asynchronous line on an 8250/16450/16550 UART.
//
// Principles of operation. line_buffers gives a line record its two rings; line_open saves
// everything it is about to change (the UART's registers, the 8259 mask bit, the interrupt
// table entry), programs the UART from a parameter text, installs the kit's handler and raises
// DTR and RTS; line_close puts all of it back. The handler fills the receive ring (each
// character with the line status it arrived with), drains the transmit ring into the UART
// (16 characters at a time when the FIFO is there) and records the modem status. The
// foreground changes ring state only with interrupts disabled; it reads the receive ring's free
// count and the recorded modem status without masking, each a single value the handler
// changes in one step. When the receive ring is full the handler leaves further characters in
// the UART and stops its receive interrupts (and drops RTS, for a peer that honours it) until
// the foreground has taken half the ring: nothing is lost in the kit.
//
// Parameter text: speed digits, then parity N, E or O (either case), data bits 7 or 8, stop
// bits 1 or 2; anything after the stop bits is ignored ("9600N81"). The divisor is 115200 /
// speed. An empty text keeps the UART's present speed and format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/dos.h"

namespace linekit {

// line_open and line_setup results.
constexpr int line_ok = 0;
constexpr int line_error_rings = 1;      // no rings (not allocated, or the interrupt is taken)
constexpr int line_error_speed = 2;      // no speed digits, 0 or 1, or above 115200
constexpr int line_error_parity = 4;     // not N, E or O
constexpr int line_error_data_bits = 8;  // not 7 or 8
constexpr int line_error_stop_bits = 16; // not 1 or 2
constexpr int line_error_no_uart = 32;   // no UART answers at the base address

// Line status bits in the high byte of line_get's value (the UART's line status register bits
// that came with the character). line_data_ready is set on every character; 0 means the ring
// was empty.
constexpr uint8_t line_data_ready = 0x01;
constexpr uint8_t line_overrun = 0x02;
constexpr uint8_t line_parity_error = 0x04;
constexpr uint8_t line_framing_error = 0x08;
constexpr uint8_t line_break = 0x10;

constexpr size_t line_params_max = 9;

struct line_record {
  line_record() = default;
  ~line_record();  // frees the rings; an open line is disconnected from its interrupt
  line_record(const line_record&) = delete;
  line_record& operator=(const line_record&) = delete;

  // Receive ring: character | status << 8.
  uint16_t* rx_ring = nullptr;
  uint32_t rx_size = 0, rx_head = 0, rx_tail = 0, rx_free = 0;
  uint8_t* tx_ring = nullptr;
  uint32_t tx_size = 0, tx_head = 0, tx_tail = 0, tx_free = 0;

  bool open = false;
  uint16_t base = 0;
  uint8_t irq_mask = 0;
  uint8_t irq_number = 0;
  uint8_t msr = 0;            // last modem status read
  bool tx_busy = false;       // the UART has characters of ours and will ask for more
  uint32_t fifo_depth = 1;    // characters the transmitter takes at once
  uint8_t pending_status = 0; // error bits seen without a character, for the next one
  bool rx_throttled = false;  // the ring was full: receive interrupts off, RTS low
  char params[line_params_max + 1] = {};

  struct saved_state {
    uint8_t ier = 0, lcr = 0, mcr = 0, dll = 0, dlm = 0;
    bool fifo_on = false;
    uint8_t pic_mask_bit = 0;
    pc::isr vector = nullptr;
  } before;
};

// Allocates both rings in far memory (the far flag is accepted; the machine has one heap).
// 1 allocated, 0 not (a later line_open then fails with line_error_rings).
int line_buffers(line_record& line, uint32_t rx_size, uint32_t tx_size, int far_memory);
int line_open(line_record& line, uint16_t base, uint8_t irq_mask, uint8_t irq_number, std::string_view params);
void line_close(line_record& line);
// Queue one character: the free transmit space after it, or -1 when the ring is full.
int line_put(line_record& line, uint8_t ch);
// Queue a block whole: the free space after it, or -1 (nothing queued) when it does not fit.
int line_write(line_record& line, const void* data, size_t length);
bool line_pending(const line_record& line);
// The oldest received character in the low byte, its line status in the high byte; 0 when
// nothing is waiting.
uint16_t line_get(line_record& line);
// 1 while the last modem status read showed carrier detect (DCD), else 0.
int line_carrier(const line_record& line);
void line_dtr(line_record& line, int on);
// Reprograms speed and format of the open line; the text is kept (at most 9 characters).
int line_setup(line_record& line, std::string_view params);
void line_drop_output(line_record& line);
void line_drop_input(line_record& line);

}  // namespace linekit
