// SPDX-License-Identifier: GPL-2.0-or-later
// The line's two rings: allocation, queueing for the transmitter, taking what was received.
#include <cstring>

#include "linekit/line.h"
#include "linekit/line_internal.h"
#include "linekit/uart_regs.h"
#include "pc/machine.h"

namespace linekit {

namespace {

void free_rings(line_record& line) {
  pc::far_free(line.rx_ring);
  pc::far_free(line.tx_ring);
  line.rx_ring = nullptr;
  line.tx_ring = nullptr;
  line.rx_size = line.tx_size = 0;
  line.rx_free = line.tx_free = 0;
}

}  // namespace

line_record::~line_record() {
  // The machine may already be gone: only the kit's own table is touched, and the handler left
  // in the interrupt table finds no line there and just acknowledges.
  if (open && detail::line_on(irq_number) == this) detail::register_line(irq_number, nullptr);
  pc::far_free(rx_ring);
  pc::far_free(tx_ring);
}

int line_buffers(line_record& line, uint32_t rx_size, uint32_t tx_size, int far_memory) {
  (void)far_memory;
  if (line.open) return 0;
  free_rings(line);
  if (rx_size == 0 || tx_size == 0) return 0;
  auto* rx = static_cast<uint16_t*>(pc::far_alloc(sizeof(uint16_t) * rx_size));
  auto* tx = static_cast<uint8_t*>(pc::far_alloc(tx_size));
  if (!rx || !tx) {
    pc::far_free(rx);
    pc::far_free(tx);
    return 0;
  }
  line.rx_ring = rx;
  line.tx_ring = tx;
  line.rx_size = line.rx_free = rx_size;
  line.tx_size = line.tx_free = tx_size;
  line.rx_head = line.rx_tail = line.tx_head = line.tx_tail = 0;
  return 1;
}

int line_put(line_record& line, uint8_t ch) { return line_write(line, &ch, 1); }

int line_write(line_record& line, const void* data, size_t length) {
  if (!line.open) return -1;
  detail::interrupts_off guard;
  if (length > line.tx_free) return -1;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    line.tx_ring[line.tx_head] = p[i];
    line.tx_head = detail::ring_next(line.tx_head, line.tx_size);
  }
  line.tx_free -= uint32_t(length);
  // Not busy means the transmitter is empty: it takes the first characters now, and its
  // empty interrupt asks for the rest.
  if (!line.tx_busy) detail::transmit_some(line);
  return int(line.tx_free);
}

bool line_pending(const line_record& line) { return line.rx_free != line.rx_size; }

uint16_t line_get(line_record& line) {
  uint16_t value = 0;
  {
    detail::interrupts_off guard;
    if (line.rx_free == line.rx_size) return 0;
    value = line.rx_ring[line.rx_tail];
    line.rx_tail = detail::ring_next(line.rx_tail, line.rx_size);
    ++line.rx_free;
    if (line.rx_throttled && line.rx_free * 2 >= line.rx_size) detail::resume_receive(line);
  }
  pc::note_progress();
  return value;
}

void line_drop_output(line_record& line) {
  detail::interrupts_off guard;
  line.tx_head = line.tx_tail = 0;
  line.tx_free = line.tx_size;
}

void line_drop_input(line_record& line) {
  detail::interrupts_off guard;
  if (line.open) {
    // What the UART already holds goes too.
    for (uint32_t n = 0; n <= regs::fifo_size && (pc::inp(uint16_t(line.base + regs::uart_lsr)) & regs::lsr_data_ready); ++n)
      pc::inp(uint16_t(line.base + regs::uart_rbr));
  }
  line.rx_head = line.rx_tail = 0;
  line.rx_free = line.rx_size;
  line.pending_status = 0;
  if (line.open) detail::resume_receive(line);
}

}  // namespace linekit
