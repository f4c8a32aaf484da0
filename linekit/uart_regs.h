// 8250/16550 register bits and 8259 commands, as the kit uses them.
#pragma once

#include <cstdint>

#include "pc/uart.h"

namespace linekit::regs {

using pc::uart_dll, pc::uart_dlm, pc::uart_fcr, pc::uart_ier, pc::uart_iir, pc::uart_lcr, pc::uart_lsr,
    pc::uart_mcr, pc::uart_msr, pc::uart_rbr, pc::uart_thr;

constexpr uint8_t ier_rx_data = 0x01;
constexpr uint8_t ier_tx_empty = 0x02;
constexpr uint8_t ier_line_status = 0x04;
constexpr uint8_t ier_modem_status = 0x08;
constexpr uint8_t ier_receiving = ier_rx_data | ier_tx_empty | ier_line_status | ier_modem_status;
constexpr uint8_t ier_throttled = ier_tx_empty | ier_modem_status;  // the receive ring is full

constexpr uint8_t iir_no_interrupt = 0x01;
constexpr uint8_t iir_id_mask = 0x0E;
constexpr uint8_t iir_modem_status = 0x00;
constexpr uint8_t iir_tx_empty = 0x02;
constexpr uint8_t iir_rx_data = 0x04;
constexpr uint8_t iir_line_status = 0x06;
constexpr uint8_t iir_rx_timeout = 0x0C;
constexpr uint8_t iir_fifo_on = 0xC0;

constexpr uint8_t fcr_enable = 0x01;
constexpr uint8_t fcr_clear_rx = 0x02;
constexpr uint8_t fcr_clear_tx = 0x04;
constexpr uint8_t fcr_trigger_14 = 0xC0;
constexpr uint32_t fifo_size = 16;

constexpr uint8_t lcr_data_7 = 0x02;
constexpr uint8_t lcr_data_8 = 0x03;
constexpr uint8_t lcr_stop_2 = 0x04;
constexpr uint8_t lcr_parity_on = 0x08;
constexpr uint8_t lcr_parity_even = 0x10;
constexpr uint8_t lcr_dlab = 0x80;

constexpr uint8_t mcr_dtr = 0x01;
constexpr uint8_t mcr_rts = 0x02;
constexpr uint8_t mcr_out1 = 0x04;
constexpr uint8_t mcr_out2 = 0x08;  // gates the UART's interrupt line on a PC

constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_errors = 0x1E;  // overrun, parity, framing, break

constexpr uint8_t msr_dcd = 0x80;

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t pic_eoi = 0x20;

}  // namespace linekit::regs
