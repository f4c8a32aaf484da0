// 8250/16450/16550 UART model: registers, FIFOs, interrupt identification, pacing.
#pragma once

#include <memory>

#include "pc/machine.h"
#include "pc/wire.h"

namespace pc {

enum class uart_kind { u8250, u16450, u16550 };

// Registers (offsets from the base), bits named as in the datasheet.
constexpr uint16_t uart_rbr = 0, uart_thr = 0, uart_dll = 0;
constexpr uint16_t uart_ier = 1, uart_dlm = 1;
constexpr uint16_t uart_iir = 2, uart_fcr = 2;
constexpr uint16_t uart_lcr = 3, uart_mcr = 4, uart_lsr = 5, uart_msr = 6, uart_scr = 7;

class uart;
// Put a UART with its wire at a base address on an IRQ line; the machine owns it.
uart& attach_uart(uint16_t base, int irq, uart_kind kind, std::unique_ptr<wire> line);

}  // namespace pc
