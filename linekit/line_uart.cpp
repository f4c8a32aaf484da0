// SPDX-License-Identifier: GPL-2.0-or-later
// Taking a UART and giving it back: open, close, format changes and the modem controls.
#include <algorithm>
#include <cstring>

#include "linekit/line.h"
#include "linekit/line_internal.h"
#include "linekit/line_params.h"
#include "linekit/uart_regs.h"
#include "pc/machine.h"

namespace linekit {

namespace {

using namespace regs;

uint8_t in(const line_record& line, uint16_t reg) { return pc::inp(uint16_t(line.base + reg)); }
void out(const line_record& line, uint16_t reg, uint8_t value) { pc::outp(uint16_t(line.base + reg), value); }

void keep_params(line_record& line, std::string_view text) {
  size_t n = std::min(text.size(), line_params_max);
  std::memcpy(line.params, text.data(), n);
  line.params[n] = '\0';
}

void save_uart(line_record& line) {
  auto& b = line.before;
  b.lcr = in(line, uart_lcr);
  out(line, uart_lcr, uint8_t(b.lcr | lcr_dlab));
  b.dll = in(line, uart_dll);
  b.dlm = in(line, uart_dlm);
  out(line, uart_lcr, b.lcr);
  b.ier = in(line, uart_ier);
  b.mcr = in(line, uart_mcr);
  b.fifo_on = (in(line, uart_iir) & iir_fifo_on) == iir_fifo_on;
  b.pic_mask_bit = pc::inp(pic_mask) & line.irq_mask;
  b.vector = pc::dos_get_vector(line.irq_number);
}

// FIFOs on where the UART has them (a 16550); an 8250 or 16450 takes one character at a time.
void start_fifo(line_record& line) {
  out(line, uart_fcr, fcr_enable | fcr_clear_rx | fcr_clear_tx | fcr_trigger_14);
  if ((in(line, uart_iir) & iir_fifo_on) == iir_fifo_on) {
    line.fifo_depth = fifo_size;
  } else {
    out(line, uart_fcr, 0);
    line.fifo_depth = 1;
  }
}

// Whatever the UART held from before the open is not ours.
void discard_stale(line_record& line) {
  for (uint32_t n = 0; n <= fifo_size && (in(line, uart_lsr) & lsr_data_ready); ++n) in(line, uart_rbr);
  line.msr = in(line, uart_msr);
  in(line, uart_iir);
}

void reset_rings(line_record& line) {
  line.rx_head = line.rx_tail = 0;
  line.rx_free = line.rx_size;
  line.tx_head = line.tx_tail = 0;
  line.tx_free = line.tx_size;
  line.tx_busy = false;
  line.rx_throttled = false;
  line.pending_status = 0;
}

}  // namespace

namespace detail {

void program_format(uint16_t base, uint16_t divisor, uint8_t lcr) {
  pc::outp(uint16_t(base + uart_lcr), lcr_dlab);
  pc::outp(uint16_t(base + uart_dll), uint8_t(divisor));
  pc::outp(uint16_t(base + uart_dlm), uint8_t(divisor >> 8));
  pc::outp(uint16_t(base + uart_lcr), lcr);
}

}  // namespace detail

int line_open(line_record& line, uint16_t base, uint8_t irq_mask, uint8_t irq_number, std::string_view params) {
  if (line.open) line_close(line);
  if (!line.rx_ring || !line.tx_ring) return line_error_rings;
  line_settings settings;
  if (int err = parse_line_params(params, settings)) return err;
  line_record* holder = detail::line_on(irq_number);
  if (holder && holder != &line) return line_error_rings;  // another line has this interrupt
  // Bits 5-4 of the interrupt identification read 0 on every 8250/16550; a port with nothing
  // behind it reads 0xFF.
  if (pc::inp(uint16_t(base + uart_iir)) & 0x30) return line_error_no_uart;

  detail::interrupts_off guard;
  line.base = base;
  line.irq_mask = irq_mask;
  line.irq_number = irq_number;
  save_uart(line);
  out(line, uart_ier, 0);
  if (!settings.keep) detail::program_format(base, settings.divisor, settings.lcr);
  start_fifo(line);
  discard_stale(line);
  reset_rings(line);
  keep_params(line, params);
  detail::register_line(irq_number, &line);
  pc::dos_set_vector(irq_number, detail::line_handler(irq_number));
  out(line, uart_mcr, uint8_t((line.before.mcr & mcr_out1) | mcr_dtr | mcr_rts | mcr_out2));
  out(line, uart_ier, ier_receiving);
  pc::outp(pic_mask, uint8_t(pc::inp(pic_mask) & ~irq_mask));
  line.open = true;
  return line_ok;
}

void line_close(line_record& line) {
  if (!line.open) return;
  const auto& b = line.before;
  detail::interrupts_off guard;
  out(line, uart_ier, 0);
  pc::outp(pic_mask, uint8_t((pc::inp(pic_mask) & ~line.irq_mask) | b.pic_mask_bit));
  pc::dos_set_vector(line.irq_number, b.vector);
  detail::register_line(line.irq_number, nullptr);
  out(line, uart_lcr, uint8_t(b.lcr | lcr_dlab));
  out(line, uart_dll, b.dll);
  out(line, uart_dlm, b.dlm);
  out(line, uart_lcr, b.lcr);
  // The FIFO control register cannot be read back: the FIFOs go back on or off as they were.
  out(line, uart_fcr, b.fifo_on ? fcr_enable : 0);
  out(line, uart_mcr, b.mcr);
  out(line, uart_ier, b.ier);
  line.open = false;
  line.tx_busy = false;
}

int line_setup(line_record& line, std::string_view params) {
  line_settings settings;
  if (int err = parse_line_params(params, settings)) return err;
  if (line.open && !settings.keep) {
    detail::interrupts_off guard;
    detail::program_format(line.base, settings.divisor, settings.lcr);
    }
  keep_params(line, params);
  return line_ok;
}

int line_carrier(const line_record& line) { return (line.msr & msr_dcd) ? 1 : 0; }

void line_dtr(line_record& line, int on) {
  if (!line.open) return;
  detail::interrupts_off guard;
  uint8_t mcr = in(line, uart_mcr);
  out(line, uart_mcr, on ? uint8_t(mcr | mcr_dtr) : uint8_t(mcr & ~mcr_dtr));
}

}  // namespace linekit
