// The UART registers as the driver uses them: indices into port_info::io, bits, and the few
// whole register values the driver writes. The 8259's ports are pc/pic.h's.
#pragma once

#include <cstdint>

namespace com_reg {

// Indices into port_info::io (offsets from the base address).
constexpr int data_reg = 0;  // receive / transmit; divisor low while the latch is open
constexpr int ier_reg = 1;   // interrupt enable; divisor high while the latch is open
constexpr int iir_reg = 2;   // reads: interrupt identification; writes: FIFO control
constexpr int fcr_reg = 2;
constexpr int lcr_reg = 3;
constexpr int mcr_reg = 4;
constexpr int lsr_reg = 5;
constexpr int msr_reg = 6;
constexpr int reg_count = 7;

// Interrupt enable.
constexpr uint8_t ier_off = 0x00;
constexpr uint8_t ier_thre = 0x02;
constexpr uint8_t ier_idle = 0x0D;     // received data, line status, modem status
constexpr uint8_t ier_sending = 0x0F;  // the same plus transmitter empty

// Interrupt identification.
constexpr uint8_t iir_none = 0x01;
constexpr uint8_t iir_cause = 0x0E;
constexpr uint8_t iir_modem = 0x00;
constexpr uint8_t iir_transmit = 0x02;
constexpr uint8_t iir_receive = 0x04;
constexpr uint8_t iir_line = 0x06;
constexpr uint8_t iir_timeout = 0x0C;
constexpr uint8_t iir_fifos = 0xC0;    // both set: the FIFOs work (16550A)

// FIFO control.
constexpr uint8_t fcr_off = 0x00;
constexpr uint8_t fcr_on = 0xC7;       // enable, clear both, receive trigger at 14

// Line control.
constexpr uint8_t lcr_8n = 0x03;       // 8 data bits, no parity
constexpr uint8_t lcr_7odd = 0x0A;     // 7 data bits, parity enabled, odd
constexpr uint8_t lcr_7even = 0x1A;
constexpr uint8_t lcr_7mark = 0x2A;    // stick parity
constexpr uint8_t lcr_7space = 0x3A;
constexpr uint8_t lcr_two_stop = 0x04;
constexpr uint8_t lcr_break = 0x40;
constexpr uint8_t lcr_dlab = 0x80;

// Modem control.
constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_on = 0x0B;       // DTR, RTS, OUT2 (OUT2 lets the interrupt reach the 8259)
constexpr uint8_t mcr_dropped = 0x08;  // OUT2 alone
constexpr uint8_t mcr_off = 0x00;

// Line status.
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_overrun = 0x02;
constexpr uint8_t lsr_parity = 0x04;
constexpr uint8_t lsr_framing = 0x08;
constexpr uint8_t lsr_break = 0x10;

// Modem status.
constexpr uint8_t msr_delta_dcd = 0x08;
constexpr uint8_t msr_cts = 0x10;
constexpr uint8_t msr_dsr = 0x20;
constexpr uint8_t msr_dcd = 0x80;
constexpr uint8_t msr_lines = msr_cts | msr_dsr;

// Characters: bit 7 goes with 7-bit formats and XON/XOFF; the flow-control characters.
constexpr uint8_t seven_bits = 0x7F;
constexpr uint8_t xon = 0x11;
constexpr uint8_t xoff = 0x13;

}  // namespace com_reg
