// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's UART interrupt handler: one small entry point per interrupt number, all serving the
// line registered on that number.
#include <array>
#include <utility>

#include "linekit/line_internal.h"
#include "linekit/uart_regs.h"
#include "pc/machine.h"

namespace linekit::detail {

namespace {

using namespace regs;

// The PC's interrupt lines are edge-triggered: the handler must leave only when the UART
// reports nothing more, or its line stays up and never interrupts again. Rounds that move
// characters are therefore not limited (the rings bound them); only a UART that keeps
// reporting a cause without anything happening (a broken device) is given up on.
constexpr int max_idle_rounds = 8;

std::array<line_record*, 256> lines_by_vector{};

void store_received(line_record& line, uint8_t ch, uint8_t status) {
  line.rx_ring[line.rx_head] = uint16_t(ch | status << 8);
  line.rx_head = ring_next(line.rx_head, line.rx_size);
  --line.rx_free;
}

void receive(line_record& line) {
  // The FIFO holds at most 16; the bound keeps a faulty device from looping us.
  for (uint32_t n = 0; n <= fifo_size * 4; ++n) {
    if (line.rx_free == 0) {
      // What does not fit stays in the UART until the foreground has made room.
      throttle_receive(line);
      return;
    }
    uint8_t lsr = pc::inp(uint16_t(line.base + uart_lsr));
    if (!(lsr & lsr_data_ready)) {
      line.pending_status |= lsr & lsr_errors;  // a break or overrun reported on its own
      return;
    }
    uint8_t ch = pc::inp(uint16_t(line.base + uart_rbr));
    store_received(line, ch, uint8_t(line_data_ready | (lsr & lsr_errors) | line.pending_status));
    line.pending_status = 0;
  }
}

void service(uint8_t vector) {
  if (line_record* line = lines_by_vector[vector]) {
    for (int idle_rounds = 0; idle_rounds < max_idle_rounds;) {
      uint8_t iir = pc::inp(uint16_t(line->base + uart_iir));
      if (iir & iir_no_interrupt) break;
      const uint32_t rx_free = line->rx_free, tx_free = line->tx_free;
      switch (iir & iir_id_mask) {
        case iir_line_status:
        case iir_rx_data:
        case iir_rx_timeout: receive(*line); break;
        case iir_tx_empty:
          line->tx_busy = false;
          transmit_some(*line);
          break;
        case iir_modem_status: line->msr = pc::inp(uint16_t(line->base + uart_msr)); break;
        default: break;
      }
      idle_rounds = (line->rx_free != rx_free || line->tx_free != tx_free) ? 0 : idle_rounds + 1;
    }
    pc::note_progress();
  }
  pc::outp(pic_command, pic_eoi);
}

template <size_t V>
void handler() {
  service(uint8_t(V));
}

template <size_t... V>
constexpr std::array<pc::isr, sizeof...(V)> make_handlers(std::index_sequence<V...>) {
  return {&handler<V>...};
}

constexpr std::array<pc::isr, 256> handlers = make_handlers(std::make_index_sequence<256>{});

}  // namespace

pc::isr line_handler(uint8_t irq_number) { return handlers[irq_number]; }
line_record* line_on(uint8_t irq_number) { return lines_by_vector[irq_number]; }
void register_line(uint8_t irq_number, line_record* line) { lines_by_vector[irq_number] = line; }

void throttle_receive(line_record& line) {
  if (line.rx_throttled) return;
  line.rx_throttled = true;
  pc::outp(uint16_t(line.base + uart_ier), ier_throttled);
  uint8_t mcr = pc::inp(uint16_t(line.base + uart_mcr));
  pc::outp(uint16_t(line.base + uart_mcr), uint8_t(mcr & ~mcr_rts));
}

void resume_receive(line_record& line) {
  if (!line.rx_throttled) return;
  line.rx_throttled = false;
  uint8_t mcr = pc::inp(uint16_t(line.base + uart_mcr));
  pc::outp(uint16_t(line.base + uart_mcr), uint8_t(mcr | mcr_rts));
  pc::outp(uint16_t(line.base + uart_ier), ier_receiving);
}

void transmit_some(line_record& line) {
  uint32_t n = 0;
  while (line.tx_free < line.tx_size && n < line.fifo_depth) {
    pc::outp(uint16_t(line.base + uart_thr), line.tx_ring[line.tx_tail]);
    line.tx_tail = ring_next(line.tx_tail, line.tx_size);
    ++line.tx_free;
    ++n;
  }
  if (n > 0) line.tx_busy = true;
}

}  // namespace linekit::detail
