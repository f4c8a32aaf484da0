// SPDX-License-Identifier: GPL-2.0-or-later
// The serial interrupt handler and the character operations on the rings.
#include "serial/com_io.h"

#include "pc/machine.h"
#include "pc/pic.h"
#include "serial/registers.h"

using namespace com_reg;

namespace {

constexpr int16_t xoff_level = 4096;  // receive ring fuller than this: ask the peer to stop
constexpr int16_t xon_level = 512;    // emptier than this after an XOFF: let it go on

uint8_t in(const port_info& p, int reg) { return pc::inp(p.io[reg]); }
void out(const port_info& p, int reg, uint8_t value) { pc::outp(p.io[reg], value); }

uint16_t step(uint16_t index) { return uint16_t((index + 1) & ring_mask); }
uint16_t step_back(uint16_t index) { return uint16_t((index - 1) & ring_mask); }

void write_head(const port_info& p) {
  out(p, data_reg, tx_buf[tx_out]);
  tx_out = step(tx_out);
  --tx_count;
}

void count_line_errors(uint8_t lsr) {
  if (lsr & lsr_overrun) ++counters.rx_overruns;
  if (lsr & lsr_parity) ++counters.parity_errors;
  if (lsr & lsr_framing) ++counters.framing_errors;
  if (lsr & lsr_break) ++counters.breaks;
}

void receive_service(port_info& p) {
  for (;;) {
    // Reading line status clears its error bits, which belong to the character about to be
    // read: they are counted here, or the line-status service would never see them.
    uint8_t lsr = in(p, lsr_reg);
    count_line_errors(lsr);
    if (!(lsr & lsr_data_ready)) return;
    uint8_t ch = in(p, data_reg);
    if (xon_xoff == 'E') {
      ch &= seven_bits;
      if (ch == xoff) {
        xoff_held = 1;
        continue;
      }
      if (ch == xon) {
        // Restart at once what the XOFF held, as the modem-status service does.
        if (xoff_held && tx_count > 0) out(p, ier_reg, ier_sending);
        xoff_held = 0;
        continue;
      }
    }
    if (rx_count >= int16_t(ring_size)) {
      ++counters.rx_overflows;
      return;
    }
    rx_buf[rx_in] = ch;
    ++rx_count;
    rx_in = step(rx_in);
    if (xon_xoff == 'E' && !xoff_sent && rx_count > xoff_level) {
      queue_priority(p, xoff);
      xoff_sent = 1;
    }
  }
}

void line_status_service(port_info& p) { count_line_errors(in(p, lsr_reg)); }

void modem_status_service(port_info& p) {
  uint8_t msr = in(p, msr_reg);
  if (handshake == 'D') {
    lines_ready = 1;
  } else {
    if (msr & msr_delta_dcd) carrier = (msr & msr_dcd) ? 1 : 0;
    lines_ready = (msr & msr_lines) == msr_lines ? 1 : 0;
  }
  out(p, ier_reg, ier_sending);  // a transmission that waited for the lines starts now
}

void transmit_service(port_info& p) {
  if (!lines_ready) {
    out(p, ier_reg, ier_idle);
  } else if (priority_pending) {
    write_head(p);
    priority_pending = 0;
  } else if (xoff_held) {
    out(p, ier_reg, ier_idle);
  } else {
    int n = tx_count < p.burst ? tx_count : p.burst;
    if (n == 0) out(p, ier_reg, ier_idle);
    for (int i = 0; i < n; ++i) write_head(p);
  }
}

// Interrupts enabled between looks; returns with them disabled and no priority character
// waiting.
void wait_priority_clear() {
  for (;;) {
    pc::disable();
    if (!priority_pending) return;
    pc::enable();
    pc::idle();
  }
}

template <int index>
void com_entry_point() {
  com_interrupt(port_table[index]);
}

}  // namespace

pc::isr com_entry(int index) {
  static constexpr pc::isr entries[4] = {com_entry_point<0>, com_entry_point<1>,
                                         com_entry_point<2>, com_entry_point<3>};
  return entries[index & 3];
}

void com_interrupt(port_info& p) {
  for (;;) {
    uint8_t iir = in(p, iir_reg);
    if (iir & iir_none) break;
    switch (iir & iir_cause) {
      case iir_modem: modem_status_service(p); break;
      case iir_transmit: transmit_service(p); break;
      case iir_receive:
      case iir_timeout: receive_service(p); break;
      case iir_line: line_status_service(p); break;
      default: break;  // 0x08, 0x0A, 0x0E: no service, look again
    }
  }
  // Interrupt enable off and on again around the acknowledgement: a cause still pending then
  // raises a fresh edge, which the edge-triggered 8259 would otherwise miss.
  uint8_t ier = in(p, ier_reg);
  out(p, ier_reg, ier_off);
  pc::outp(pc::pic_command, p.eoi);
  out(p, ier_reg, ier);
}

void start_transmit(port_info& p) {
  if (in(p, ier_reg) & ier_thre) return;
  if (!lines_ready) return;
  write_head(p);
  priority_pending = 0;
  out(p, ier_reg, ier_sending);
}

void queue_priority(port_info& p, uint8_t ch) {
  if (tx_count >= int16_t(ring_size)) {
    ++counters.tx_overflows;
    tx_buf[tx_out] = ch;
  } else {
    tx_out = step_back(tx_out);
    tx_buf[tx_out] = ch;
    ++tx_count;
    priority_pending = 1;
  }
  start_transmit(p);
}

int16_t write_com(uint8_t ch) {
  if (!hooked) return -1;
  while (tx_count >= tx_capacity) {
    if (!carrier_watch) return -1;
    pc::enable();
    pc::idle();
  }
  pc::disable();
  tx_buf[tx_in] = ch;
  tx_in = step(tx_in);
  ++tx_count;
  pc::enable();
  if (xoff_held) return -1;
  pc::disable();
  start_transmit(*cur_port);
  pc::enable();
  return 0;
}

int16_t read_com() {
  if (!hooked) return -2;
  if (rx_count == 0) return -1;
  pc::disable();
  uint8_t ch = rx_buf[rx_out];
  if (parity != 'N') ch &= seven_bits;
  rx_out = step(rx_out);
  --rx_count;
  pc::enable();
  if (xon_xoff == 'E' && xoff_sent && rx_count < xon_level) {
    xoff_sent = 0;
    wait_priority_clear();
    queue_priority(*cur_port, xon);
    pc::enable();
  }
  return ch;
}

void send_priority(uint8_t ch) {
  if (!hooked) return;
  unsigned flags = pc::save_flags();
  wait_priority_clear();
  queue_priority(*cur_port, ch);
  pc::restore_flags(flags);
}

void wipe_spent_rings() {
  unsigned flags = pc::save_flags();
  pc::disable();
  auto wipe = [](uint8_t* ring, uint16_t first, int16_t live) {
    if (!ring) return;
    for (uint16_t i = uint16_t(live < 0 ? 0 : live); i < ring_size; ++i) ring[(first + i) & ring_mask] = 0;
  };
  wipe(rx_buf, rx_out, rx_count);
  wipe(tx_buf, tx_out, tx_count);
  pc::restore_flags(flags);
}
