// SPDX-License-Identifier: GPL-2.0-or-later
// The serial driver: one PC serial port at a time, COM1 to COM4, driven by interrupts.
//
// Principles of operation. select_port chooses a record of port_table and saves the interrupt
// table entry of its IRQ; install_com allocates the two 8192-byte rings once and hooks the
// port (base address from the BIOS data area, FIFO test, vector pointed at the record's own
// entry of com_interrupt); open_com sets speed and format, enables the UART's interrupts,
// unmasks the 8259 line and raises DTR, RTS and OUT2. The handler (com_io.h) then fills the
// receive ring and drains the transmit ring. drop_dtr, disable_port and unhook_port let the
// port go again; the rings stay allocated for the next port.
//
// The state below is shared with the interrupt handler: the foreground changes it only with
// interrupts disabled. Diagnostics go to DOS standard output.
#pragma once

#include <cstdint>

#include "pc/dos.h"

struct port_info {
  uint8_t number;            // COM number, 1 to 4
  uint8_t int_no;            // interrupt number of the IRQ line
  uint8_t pic_off;           // OR into the 8259 mask to mask the line
  uint8_t pic_on;            // AND into the 8259 mask to unmask it
  uint8_t eoi;               // specific end of interrupt for the line
  pc::isr entry;             // this record's own entry of com_interrupt
  pc::isr saved_handler;     // the vector before hook_port
  uint16_t io[7];            // base + 0 .. base + 6
  uint8_t burst;             // characters per transmit interrupt: 16 with a working FIFO, else 1
};

extern port_info port_table[4];
extern port_info* cur_port;  // null until select_port

// The rings: indices step AND ring_mask.
constexpr uint16_t ring_size = 8192;
constexpr uint16_t ring_mask = 0x1FFF;
constexpr int16_t tx_capacity = 8191;  // ordinary characters; the last slot is for XON/XOFF
extern uint8_t* rx_buf;
extern uint8_t* tx_buf;
extern uint16_t rx_in, tx_in, rx_out, tx_out;
extern int16_t rx_count, tx_count;

// Line settings of the open line.
extern uint16_t speed;  // low 16 bits of the speed in baud
extern char handshake, parity, xon_xoff;
extern int16_t stop_bits;

// Flags shared with the handler.
extern uint8_t hooked, lines_ready, carrier, carrier_watch, xoff_sent, xoff_held, priority_pending;

// The error counters, in the order line_counters hands them out.
struct counter_block {
  uint16_t rx_overflows;    // received characters dropped, receive ring full
  uint16_t rx_overruns;     // UART overrun errors
  uint16_t breaks;
  uint16_t framing_errors;
  uint16_t parity_errors;
  uint16_t tx_errors;       // nothing counts into it
  uint16_t dsr_errors;      // DSR still low when the handshake wait gave up
  uint16_t cts_errors;      // CTS likewise
  uint16_t tx_overflows;    // priority characters that found the transmit ring full
};
extern counter_block counters;

extern int16_t port_active;      // a line opened by openline and not yet closed
extern int16_t entry_saved;      // select_port saved a vector that closeline must put back
extern int16_t buffers_pending;  // the rings are not allocated yet
extern int16_t closing;          // closeline's guard against a nested reset
extern int16_t line_direct;      // openline opens with handshake 'D' when set, else 'M'

constexpr uint16_t divisor_base = 2304;  // 50 * 2304 = 115200, the UART clock / 16

// Port control. Everything works on cur_port.
void select_port(int16_t n);
int16_t install_com();
void open_com(int32_t speed, char handshake, char parity, int16_t stop_bits, char xon_xoff);
void raise_dtr();
uint8_t drop_dtr();
void disable_port();
void unhook_port();
void clear_input();
void clear_output();
void purge_input();
void reset_line();
int16_t watch_carrier(int16_t flag);
int16_t carrier_present();
// Low half: characters held (0 when not hooked); high half: the capacity 8192.
uint32_t input_count();
// Low half: room for ordinary characters (0 when not hooked); high half: 8191.
uint32_t output_room();
char handshake_mode();
void send_break();
counter_block* line_counters();
int16_t modem_status();

// Internal steps, reached from install_com and open_com.
int16_t hook_port();
void program_port(uint16_t speed, char handshake, char parity, int16_t stop_bits, char xon_xoff);

// Puts the driver back into its state at program start, freeing the rings; for test machines
// that are powered on afresh within one process.
void reset_driver_state();
