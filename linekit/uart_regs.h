// SPDX-License-Identifier: GPL-2.0-or-later
// The UART register bits and 8259 commands under the names the kit uses; the bits themselves
// are the UART model's (pc/uart.h) and the 8259's (pc/pic.h).
#pragma once

#include <cstdint>

#include "pc/pic.h"
#include "pc/uart.h"

namespace linekit::regs {

using pc::uart_dll, pc::uart_dlm, pc::uart_fcr, pc::uart_ier, pc::uart_iir, pc::uart_lcr, pc::uart_lsr,
    pc::uart_mcr, pc::uart_msr, pc::uart_rbr, pc::uart_thr;
using pc::pic_command, pc::pic_mask, pc::pic_eoi;

constexpr uint8_t ier_rx_data = pc::uart_ier_rdi;
constexpr uint8_t ier_tx_empty = pc::uart_ier_thri;
constexpr uint8_t ier_line_status = pc::uart_ier_rlsi;
constexpr uint8_t ier_modem_status = pc::uart_ier_msi;
constexpr uint8_t ier_receiving = ier_rx_data | ier_tx_empty | ier_line_status | ier_modem_status;
constexpr uint8_t ier_throttled = ier_tx_empty | ier_modem_status;  // the receive ring is full

constexpr uint8_t iir_no_interrupt = pc::uart_iir_no_int;
constexpr uint8_t iir_id_mask = 0x0E;
constexpr uint8_t iir_modem_status = pc::uart_iir_msi;
constexpr uint8_t iir_tx_empty = pc::uart_iir_thri;
constexpr uint8_t iir_rx_data = pc::uart_iir_rdi;
constexpr uint8_t iir_line_status = pc::uart_iir_rlsi;
constexpr uint8_t iir_rx_timeout = pc::uart_iir_cti;
constexpr uint8_t iir_fifo_on = pc::uart_iir_fifo;

constexpr uint8_t fcr_enable = pc::uart_fcr_enable;
constexpr uint8_t fcr_clear_rx = pc::uart_fcr_clear_rx;
constexpr uint8_t fcr_clear_tx = pc::uart_fcr_clear_tx;
constexpr uint8_t fcr_trigger_14 = pc::uart_fcr_trigger;
constexpr uint32_t fifo_size = pc::uart_fifo_size;

constexpr uint8_t lcr_data_7 = 0x02;
constexpr uint8_t lcr_data_8 = 0x03;
constexpr uint8_t lcr_stop_2 = pc::uart_lcr_stop;
constexpr uint8_t lcr_parity_on = pc::uart_lcr_parity;
constexpr uint8_t lcr_parity_even = pc::uart_lcr_even;
constexpr uint8_t lcr_dlab = pc::uart_lcr_dlab;

constexpr uint8_t mcr_dtr = pc::uart_mcr_dtr;
constexpr uint8_t mcr_rts = pc::uart_mcr_rts;
constexpr uint8_t mcr_out1 = pc::uart_mcr_out1;
constexpr uint8_t mcr_out2 = pc::uart_mcr_out2;  // gates the UART's interrupt line on a PC

constexpr uint8_t lsr_data_ready = pc::uart_lsr_dr;
constexpr uint8_t lsr_errors = pc::uart_lsr_errors;  // overrun, parity, framing, break

constexpr uint8_t msr_dcd = pc::uart_msr_dcd;

}  // namespace linekit::regs
