// SPDX-License-Identifier: GPL-2.0-or-later
// Port control of the serial driver: choosing, finding and hooking the port, speed and format,
// the modem control lines, letting the port go.
#include "serial/port.h"

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "serial/com_io.h"
#include "serial/registers.h"
#include "serial/timing.h"

using namespace com_reg;

port_info port_table[4] = {
    {1, 0x0C, 0x10, 0xEF, 0x64, nullptr, nullptr, {}, 0},  // IRQ 4
    {2, 0x0B, 0x08, 0xF7, 0x63, nullptr, nullptr, {}, 0},  // IRQ 3
    {3, 0x0C, 0x10, 0xEF, 0x64, nullptr, nullptr, {}, 0},  // IRQ 4, shared with COM1
    {4, 0x0B, 0x08, 0xF7, 0x63, nullptr, nullptr, {}, 0},  // IRQ 3, shared with COM2
};
port_info* cur_port = nullptr;

uint8_t* rx_buf = nullptr;
uint8_t* tx_buf = nullptr;
uint16_t rx_in = 0, tx_in = 0, rx_out = 0, tx_out = 0;
int16_t rx_count = 0, tx_count = 0;

uint16_t speed = 0;
char handshake = 0, parity = 0, xon_xoff = 0;
int16_t stop_bits = 0;

uint8_t hooked = 0, lines_ready = 0, carrier = 0, carrier_watch = 0, xoff_sent = 0, xoff_held = 0,
        priority_pending = 0;

counter_block counters = {};

int16_t port_active = 0;
int16_t entry_saved = 0;
int16_t buffers_pending = 1;
int16_t closing = 0;
int16_t line_direct = 0;

namespace {

// Where a port is when its BIOS data word is 0.
constexpr uint16_t default_base[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t max_divisor = 0xFFFF;

uint8_t in(int reg) { return pc::inp(cur_port->io[reg]); }
void out(int reg, uint8_t value) { pc::outp(cur_port->io[reg], value); }

uint16_t bios_com_word(int slot) { return pc::bda_word(uint16_t(pc::bda_com_base + 2 * slot)); }

bool listed_by_bios(uint16_t base) {
  for (int slot = 0; slot < 4; ++slot)
    if (bios_com_word(slot) == base) return true;
  return false;
}

// 115200 / speed. A speed of 0 or 1 has no 16-bit divisor: it gets the slowest one there is.
uint16_t divisor_for(uint16_t baud) {
  if (baud < 2) return max_divisor;
  return uint16_t((50u * divisor_base) / baud);
}

uint8_t line_control_for(char parity_letter, int16_t stops) {
  uint8_t lcr;
  switch (parity_letter) {
    case 'O': lcr = lcr_7odd; break;
    case 'E': lcr = lcr_7even; break;
    case 'M': lcr = lcr_7mark; break;
    case 'S': lcr = lcr_7space; break;
    default: lcr = lcr_8n; break;
  }
  if (stops & 2) lcr |= lcr_two_stop;
  return lcr;
}

bool standard_speed(int32_t baud) {
  switch (baud) {
    case 300: case 600: case 1200: case 2400: case 4800: case 9600: case 19200: case 38400:
      return true;
    default:
      return false;
  }
}

}  // namespace

void select_port(int16_t n) {
  if (n < 1 || n > 4) return;  // there is no such record; nothing changes
  cur_port = &port_table[n - 1];
  for (int i = 0; i < 4; ++i) port_table[i].entry = com_entry(i);
  cur_port->saved_handler = pc::dos_get_vector(cur_port->int_no);
  entry_saved = 1;
}

int16_t install_com() {
  if (!cur_port) return 0;
  if (buffers_pending) {
    uint16_t capacity = uint16_t(input_count() >> 16);
    auto* rx = static_cast<uint8_t*>(pc::far_alloc(capacity));
    auto* tx = rx ? static_cast<uint8_t*>(pc::far_alloc(ring_size)) : nullptr;
    if (!tx) {
      if (rx) pc::far_free(rx);
      pc::dos_write_stdout("install_com: no memory for internal buffers\n");
      return 0;
    }
    buffers_pending = 0;
    rx_buf = rx;
    tx_buf = tx;
  }
  return hook_port() ? 1 : 0;
}

int16_t hook_port() {
  if (!cur_port) return 0;
  unsigned flags = pc::save_flags();
  pc::disable();
  int16_t result = 1;
  if (!hooked) {
    counters = {};
    port_info& p = *cur_port;
    uint16_t base = bios_com_word(p.number - 1);
    if (base == 0) base = default_base[p.number - 1];
    if (!listed_by_bios(base)) {
      hooked = 0;
      result = 0;
    } else {
      for (int k = 0; k < reg_count; ++k) p.io[k] = uint16_t(base + k);
      out(fcr_reg, fcr_on);
      p.burst = (in(iir_reg) & iir_fifos) == iir_fifos ? 16 : 1;
      out(fcr_reg, fcr_off);
      pc::dos_set_vector(p.int_no, p.entry);
      hooked = 1;
    }
  }
  pc::restore_flags(flags);
  return result;
}

void open_com(int32_t baud, char handshake_letter, char parity_letter, int16_t stops,
              char xon_xoff_letter) {
  if (baud > 115200 || baud < 300) pc::dos_write_stdout("open_com: baud value out of range 300..115200");
  if (baud == 57600 || baud == 115200)
    pc::dos_printf("open_com: %ld baud is impossible for this driver", long(baud));
  else if (!standard_speed(baud))
    pc::dos_write_stdout("open_com: baud value out of possible port baud set");
  program_port(uint16_t(baud), handshake_letter, parity_letter, stops, xon_xoff_letter);
  raise_dtr();
}

void program_port(uint16_t baud, char handshake_letter, char parity_letter, int16_t stops,
                  char xon_xoff_letter) {
  if (!hooked) return;
  unsigned flags = pc::save_flags();
  pc::disable();
  speed = baud;
  handshake = handshake_letter;
  parity = parity_letter;
  stop_bits = stops;
  xon_xoff = xon_xoff_letter;
  carrier_watch = carrier = xoff_sent = xoff_held = priority_pending = lines_ready = 0;
  tx_out = tx_in = rx_out = rx_in = 0;
  tx_count = rx_count = 0;

  out(mcr_reg, in(mcr_reg) & uint8_t(~mcr_dtr));
  out(msr_reg, in(msr_reg) & msr_lines);
  if ((in(msr_reg) & msr_lines) == msr_lines) lines_ready = 1;
  out(fcr_reg, fcr_off);
  // Throw away whatever the UART has latched so that no stale cause is pending.
  in(lsr_reg);
  in(data_reg);
  in(msr_reg);

  uint16_t d = divisor_for(baud);
  uint8_t lcr = in(lcr_reg);
  out(lcr_reg, lcr | lcr_dlab);
  out(data_reg, uint8_t(d & 0xFF));
  out(ier_reg, uint8_t(d >> 8));
  out(lcr_reg, lcr);

  out(lcr_reg, line_control_for(parity_letter, stops));
  out(fcr_reg, fcr_on);
  pc::outp(pc::pic_mask, pc::inp(pc::pic_mask) & cur_port->pic_on);
  out(ier_reg, ier_idle);
  pc::restore_flags(flags);
}

void raise_dtr() {
  if (!hooked) {
    lines_ready = 1;
    handshake = 'D';
    return;
  }
  out(mcr_reg, mcr_on);
  if (handshake == 'D') {
    lines_ready = 1;
    return;
  }
  // The modem-status service sets lines_ready when CTS and DSR come up.
  for (int i = 0; i < 6; ++i) {
    if (lines_ready) return;
    pause_ms(1000);
  }
  uint8_t msr = in(msr_reg);
  if (!(msr & msr_dsr)) ++counters.dsr_errors;
  if (!(msr & msr_cts)) ++counters.cts_errors;
  lines_ready = 1;
  handshake = 'D';
}

uint8_t drop_dtr() {
  if (!hooked) return 0;
  carrier_watch = carrier = 0;
  uint8_t previous = in(mcr_reg);
  out(mcr_reg, mcr_dropped);
  return previous;
}

void disable_port() {
  if (!hooked) return;
  unsigned flags = pc::save_flags();
  pc::disable();
  carrier_watch = carrier = 0;
  out(ier_reg, ier_off);
  out(fcr_reg, fcr_off);
  out(mcr_reg, mcr_off);
  uint8_t mask = pc::inp(pc::pic_mask);
  pc::safe_point();  // the I/O recovery delay between reading and writing the mask
  pc::outp(pc::pic_mask, mask | cur_port->pic_off);
  pc::restore_flags(flags);
}

void unhook_port() {
  unsigned flags = pc::save_flags();
  pc::disable();
  hooked = 0;
  if (cur_port) pc::dos_set_vector(cur_port->int_no, cur_port->saved_handler);
  pc::restore_flags(flags);
}

void clear_input() {
  if (!hooked) return;
  unsigned flags = pc::save_flags();
  pc::disable();
  rx_count = 0;
  rx_out = rx_in = 0;
  pc::restore_flags(flags);
}

void clear_output() {
  if (!hooked) return;
  unsigned flags = pc::save_flags();
  pc::disable();
  tx_count = 0;
  tx_out = tx_in = 0;
  // A priority character still waiting went with the queue; the handler must not send it.
  priority_pending = 0;
  pc::restore_flags(flags);
}

void purge_input() {
  pc::dos_write_stdout("<<PURGE INPUT>>\r\n");
  clear_input();
}

void reset_line() {
  drop_dtr();
  raise_dtr();
  purge_input();
}

int16_t watch_carrier(int16_t flag) {
  if (hooked) carrier_watch = (handshake != 'D' && flag) ? 1 : 0;
  return 1;
}

int16_t carrier_present() { return (hooked && carrier_watch && carrier) ? 1 : 0; }

uint32_t input_count() {
  uint16_t held = hooked ? uint16_t(rx_count) : 0;
  return uint32_t(ring_size) << 16 | held;
}

uint32_t output_room() {
  int room = hooked ? tx_capacity - tx_count : 0;
  if (room < 0) room = 0;
  return uint32_t(tx_capacity) << 16 | uint16_t(room);
}

char handshake_mode() { return hooked ? handshake : 0; }

void send_break() {
  if (!hooked) return;
  out(lcr_reg, in(lcr_reg) | lcr_break);
  pause_ms(250);
  out(lcr_reg, in(lcr_reg) & uint8_t(~lcr_break));
}

counter_block* line_counters() { return &counters; }

int16_t modem_status() { return hooked ? in(msr_reg) : 0; }

void reset_driver_state() {
  if (rx_buf) pc::far_free(rx_buf);
  if (tx_buf) pc::far_free(tx_buf);
  for (auto& p : port_table) {
    p.entry = p.saved_handler = nullptr;
    for (auto& a : p.io) a = 0;
    p.burst = 0;
  }
  cur_port = nullptr;
  rx_buf = tx_buf = nullptr;
  rx_in = tx_in = rx_out = tx_out = 0;
  rx_count = tx_count = 0;
  speed = 0;
  handshake = parity = xon_xoff = 0;
  stop_bits = 0;
  hooked = lines_ready = carrier = carrier_watch = xoff_sent = xoff_held = priority_pending = 0;
  counters = {};
  port_active = entry_saved = closing = line_direct = 0;
  buffers_pending = 1;
}
