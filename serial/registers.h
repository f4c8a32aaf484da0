// SPDX-License-Identifier: GPL-2.0-or-later
// The UART registers as the driver uses them: indices into port_info::io, and the whole
// register values the driver writes, composed from the UART's named bits. The 8259's ports are
// pc/pic.h's.
#pragma once

#include <cstdint>

#include "pc/uart.h"

namespace com_reg {

// Indices into port_info::io (offsets from the base address).
constexpr int data_reg = pc::uart_rbr;  // receive / transmit; divisor low while the latch is open
constexpr int ier_reg = pc::uart_ier;   // interrupt enable; divisor high while the latch is open
constexpr int iir_reg = pc::uart_iir;   // reads: interrupt identification; writes: FIFO control
constexpr int fcr_reg = pc::uart_fcr;
constexpr int lcr_reg = pc::uart_lcr;
constexpr int mcr_reg = pc::uart_mcr;
constexpr int lsr_reg = pc::uart_lsr;
constexpr int msr_reg = pc::uart_msr;
constexpr int reg_count = 7;

// Interrupt enable.
constexpr uint8_t ier_off = 0x00;
constexpr uint8_t ier_thre = pc::uart_ier_thri;
constexpr uint8_t ier_idle = pc::uart_ier_rdi | pc::uart_ier_rlsi | pc::uart_ier_msi;  // 0x0D
constexpr uint8_t ier_sending = ier_idle | pc::uart_ier_thri;                          // 0x0F

// Interrupt identification.
constexpr uint8_t iir_none = pc::uart_iir_no_int;
constexpr uint8_t iir_cause = 0x0E;
constexpr uint8_t iir_modem = pc::uart_iir_msi;
constexpr uint8_t iir_transmit = pc::uart_iir_thri;
constexpr uint8_t iir_receive = pc::uart_iir_rdi;
constexpr uint8_t iir_line = pc::uart_iir_rlsi;
constexpr uint8_t iir_timeout = pc::uart_iir_cti;
constexpr uint8_t iir_fifos = pc::uart_iir_fifo;  // both set: the FIFOs work (16550A)

// FIFO control: enable, clear both, receive trigger at 14.
constexpr uint8_t fcr_off = 0x00;
constexpr uint8_t fcr_on = pc::uart_fcr_enable | pc::uart_fcr_clear_rx | pc::uart_fcr_clear_tx | pc::uart_fcr_trigger;

// Line control.
constexpr uint8_t lcr_8n = 0x03;  // 8 data bits, no parity
constexpr uint8_t lcr_7 = 0x02;
constexpr uint8_t lcr_7odd = lcr_7 | pc::uart_lcr_parity;                              // 0x0A
constexpr uint8_t lcr_7even = lcr_7odd | pc::uart_lcr_even;                            // 0x1A
constexpr uint8_t lcr_7mark = lcr_7odd | pc::uart_lcr_stick;                           // 0x2A
constexpr uint8_t lcr_7space = lcr_7odd | pc::uart_lcr_even | pc::uart_lcr_stick;      // 0x3A
constexpr uint8_t lcr_two_stop = pc::uart_lcr_stop;
constexpr uint8_t lcr_break = pc::uart_lcr_break;
constexpr uint8_t lcr_dlab = pc::uart_lcr_dlab;

// Modem control.
constexpr uint8_t mcr_dtr = pc::uart_mcr_dtr;
constexpr uint8_t mcr_on = pc::uart_mcr_dtr | pc::uart_mcr_rts | pc::uart_mcr_out2;  // 0x0B
constexpr uint8_t mcr_dropped = pc::uart_mcr_out2;  // OUT2 alone keeps the interrupt line
constexpr uint8_t mcr_off = 0x00;

// Line status.
constexpr uint8_t lsr_data_ready = pc::uart_lsr_dr;
constexpr uint8_t lsr_overrun = pc::uart_lsr_oe;
constexpr uint8_t lsr_parity = pc::uart_lsr_pe;
constexpr uint8_t lsr_framing = pc::uart_lsr_fe;
constexpr uint8_t lsr_break = pc::uart_lsr_bi;

// Modem status.
constexpr uint8_t msr_delta_dcd = pc::uart_msr_ddcd;
constexpr uint8_t msr_cts = pc::uart_msr_cts;
constexpr uint8_t msr_dsr = pc::uart_msr_dsr;
constexpr uint8_t msr_dcd = pc::uart_msr_dcd;
constexpr uint8_t msr_lines = msr_cts | msr_dsr;

// Characters: bit 7 goes with 7-bit formats and XON/XOFF; the flow-control characters.
constexpr uint8_t seven_bits = 0x7F;
constexpr uint8_t xon = 0x11;
constexpr uint8_t xoff = 0x13;

static_assert(ier_idle == 0x0D && ier_sending == 0x0F && fcr_on == 0xC7 && mcr_on == 0x0B);
static_assert(lcr_7odd == 0x0A && lcr_7even == 0x1A && lcr_7mark == 0x2A && lcr_7space == 0x3A);

}  // namespace com_reg
