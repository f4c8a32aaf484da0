// SPDX-License-Identifier: GPL-2.0-or-later
// The 16550 model (and its 8250 and 16450 forms) against any sequence of register reads and
// writes, bytes and modem changes from the wire, passing time and interrupt handling, on the
// virtual clock. After every step the visible state must hold together: FIFO levels within
// the chip's size, an interrupt identification among the legal values and the one the
// registers call for, line status that matches the FIFOs, and an IRQ line that follows
// IIR and OUT2.
//
// In the sustained mode the peer never stops sending (as a pty peer or a TCP server whose
// buffer is always full): whatever the program does, the UART takes a character from the wire
// no sooner than one character time after the one before, as a real line delivers them.
//
// Input: one byte choosing the chip, the handler and the mode, then two-byte steps (operation,
// value).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/power.h"
#include "pc/uart.h"

namespace {

constexpr uint16_t base = 0x3F8;
constexpr int irq = 4;
constexpr uint8_t irq_vector = 0x0C;
constexpr int max_steps = 2000;
constexpr int64_t time_unit_us = 100;  // a wait step is value * 100 us

struct peer {
  std::deque<std::pair<int64_t, pc::rx_char>> incoming;
  pc::modem_lines lines{true, true, true, false};
  int64_t last_sent_us = 0;
  int sent = 0;
  bool sustained = false;
  uint8_t next_byte = 0;
  int64_t last_taken_us = -1;
  int64_t last_char_ns = 0;  // one character time when the last one was taken
};
peer* the_peer = nullptr;
const pc::uart* the_uart = nullptr;
int thr_writes = 0;
pc::uart_kind kind;

class fuzz_wire : public pc::peer_wire {
 public:
  std::string name() const override { return "fuzz"; }
  pc::modem_lines modem() override { return the_peer->lines; }
  void transmit(uint8_t, int64_t now_us) override {
    if (now_us < the_peer->last_sent_us) __builtin_trap();  // bytes leave in time order
    the_peer->last_sent_us = now_us;
    ++the_peer->sent;
  }
  bool receive(pc::rx_char& out, int64_t now_us) override {
    if (the_peer->sustained) return flood(out, now_us);
    auto& q = the_peer->incoming;
    if (q.empty() || q.front().first > now_us) return false;
    out = q.front().second;
    q.pop_front();
    return true;
  }
  pc::wire_outlook outlook() const override {
    const auto& q = the_peer->incoming;
    if (the_peer->sustained) return {.next_char_us = pc::now_us(), .input_to_come = true};
    return {.next_char_us = q.empty() ? pc::no_event : q.front().first, .input_to_come = !q.empty()};
  }

 private:
  // The next of an endless stream; taken sooner than a character time after the last one (at
  // the slower of the two formats, should the program have changed it meanwhile) is a line
  // faster than any real one.
  static bool flood(pc::rx_char& out, int64_t now_us) {
    peer& p = *the_peer;
    const int64_t char_ns = the_uart->char_time_ns();
    if (p.last_taken_us >= 0 && (now_us - p.last_taken_us + 1) * 1000 < std::min(char_ns, p.last_char_ns))
      __builtin_trap();
    p.last_taken_us = now_us;
    p.last_char_ns = char_ns;
    out = pc::rx_char{p.next_byte++, 0};
    return true;
  }
};

bool legal_iir(uint8_t iir, bool fifo_chip) {
  uint8_t id = iir & 0x0F;
  bool id_ok = id == pc::uart_iir_no_int || id == pc::uart_iir_msi || id == pc::uart_iir_thri ||
               id == pc::uart_iir_rdi || id == pc::uart_iir_rlsi || id == pc::uart_iir_cti;
  uint8_t high = iir & 0xF0;
  bool high_ok = high == 0 || (fifo_chip && high == pc::uart_iir_fifo);
  return id_ok && high_ok && (fifo_chip || id != pc::uart_iir_cti);
}

void check(const pc::uart& u) {
  bool fifo_chip = kind == pc::uart_kind::u16550;
  pc::uart_registers r = u.registers();
  bool fifo = r.iir & pc::uart_iir_fifo;
  int size = fifo ? pc::uart_fifo_size : 1;
  int rx = u.rx_fifo_level(), tx = u.tx_fifo_level();
  if (rx < 0 || rx > size || tx < 0 || tx > size) __builtin_trap();
  if (!legal_iir(r.iir, fifo_chip)) __builtin_trap();

  // Line status follows the FIFOs.
  if (bool(r.lsr & pc::uart_lsr_dr) != (rx > 0)) __builtin_trap();
  if (bool(r.lsr & pc::uart_lsr_thre) != (tx == 0)) __builtin_trap();
  if (bool(r.lsr & pc::uart_lsr_temt) != (tx == 0 && !u.shifting())) __builtin_trap();

  // The identification is the highest-priority cause the registers show. Transmitter empty
  // and the time-out also depend on events the registers do not show, so only their
  // preconditions are checked.
  static constexpr uint8_t triggers[4] = {1, 4, 8, 14};
  int trigger = fifo ? triggers[(r.fcr & pc::uart_fcr_trigger) >> 6] : 1;
  bool line_status = (r.ier & pc::uart_ier_rlsi) && (r.lsr & pc::uart_lsr_errors);
  bool data = (r.ier & pc::uart_ier_rdi) && rx >= trigger;
  bool modem = (r.ier & pc::uart_ier_msi) && (r.msr & pc::uart_msr_deltas);
  uint8_t id = r.iir & 0x0F;
  bool ok = false;
  switch (id) {
    case pc::uart_iir_rlsi: ok = line_status; break;
    case pc::uart_iir_cti: ok = !line_status && (r.ier & pc::uart_ier_rdi) && fifo && rx > 0; break;
    case pc::uart_iir_rdi: ok = !line_status && data; break;
    case pc::uart_iir_thri: ok = !line_status && !data && (r.ier & pc::uart_ier_thri) && tx == 0; break;
    case pc::uart_iir_msi: ok = !line_status && !data && modem; break;
    case pc::uart_iir_no_int: ok = !line_status && !data && !modem; break;
  }
  if (!ok) __builtin_trap();

  bool level = id != pc::uart_iir_no_int && (r.mcr & pc::uart_mcr_out2) && !(r.mcr & pc::uart_mcr_loop);
  if (u.irq_line() != level) __builtin_trap();
  if (the_peer->sent > thr_writes) __builtin_trap();  // nothing sent that was not written
}

// A driver's handler: serve causes until the chip has none left (or gives up), then EOI.
void serve_interrupt() {
  for (int round = 0; round < 8; ++round) {
    uint8_t iir = pc::inp(base + pc::uart_iir);
    if (!legal_iir(iir, kind == pc::uart_kind::u16550)) __builtin_trap();
    switch (iir & 0x0F) {
      case pc::uart_iir_no_int: round = 8; break;
      case pc::uart_iir_rlsi: pc::inp(base + pc::uart_lsr); break;
      case pc::uart_iir_rdi:
      case pc::uart_iir_cti:
        for (int i = 0; i < pc::uart_fifo_size && (pc::inp(base + pc::uart_lsr) & pc::uart_lsr_dr); ++i)
          pc::inp(base + pc::uart_rbr);
        break;
      case pc::uart_iir_thri: break;  // reading IIR was the acknowledgement
      case pc::uart_iir_msi: pc::inp(base + pc::uart_msr); break;
    }
  }
  pc::outp(pc::pic_command, pc::pic_eoi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  pc::machine_config config;
  config.clock = pc::clock_kind::virtual_clock;
  config.calendar_start_s = 0;
  pc::power_on(config);
  peer p;
  the_peer = &p;
  thr_writes = 0;
  static constexpr pc::uart_kind kinds[] = {pc::uart_kind::u16550, pc::uart_kind::u16450, pc::uart_kind::u8250,
                                            pc::uart_kind::u16550};
  kind = kinds[data[0] & 3];
  p.sustained = data[0] & 8;
  pc::uart& u = pc::attach_uart(base, irq, kind, std::make_unique<fuzz_wire>());
  the_uart = &u;
  if (data[0] & 4) {
    pc::dos_set_vector(irq_vector, serve_interrupt);
    pc::outp(pc::pic_mask, uint8_t(pc::inp(pc::pic_mask) & ~(1u << irq)));
  }
  check(u);

  int steps = 0;
  for (size_t i = 1; i + 1 < size && steps < max_steps; i += 2, ++steps) {
    uint8_t op = data[i], value = data[i + 1];
    uint16_t reg = uint16_t((op >> 3) & 7);
    switch (op & 7) {
      case 0:
        if (reg == pc::uart_thr && !(u.registers().lcr & pc::uart_lcr_dlab)) ++thr_writes;
        pc::outp(uint16_t(base + reg), value);
        break;
      case 1: {
        uint8_t v = pc::inp(uint16_t(base + reg));
        if (reg == pc::uart_iir && !legal_iir(v, kind == pc::uart_kind::u16550)) __builtin_trap();
        break;
      }
      case 2: {  // a byte from the wire, with the error bits of the operation's high bits
        static constexpr uint8_t errors[8] = {0, 0, 0, 0, pc::rx_parity_error, pc::rx_framing_error, pc::rx_break,
                                              pc::rx_overrun};
        int64_t at = pc::now_us() + (op >> 6) * time_unit_us;
        if (!p.incoming.empty()) at = std::max(at, p.incoming.back().first);
        p.incoming.push_back({at, pc::rx_char{value, errors[(op >> 3) & 7]}});
        break;
      }
      case 3:
        p.lines = pc::modem_lines{bool(value & 1), bool(value & 2), bool(value & 4), bool(value & 8)};
        pc::safe_point();
        break;
      case 4: {
        int64_t until = pc::now_us() + int64_t(value) * time_unit_us * (1 + (op >> 3));
        while (pc::now_us() < until) pc::idle();
        break;
      }
      case 5:
        if (value & 1) pc::enable(); else pc::disable();
        break;
      case 6:
        pc::outp(pc::pic_mask, value);
        break;
      case 7:  // a driver filling the transmit FIFO
        for (int k = 0; k < (value & 15) + 1; ++k) {
          if (!(u.registers().lcr & pc::uart_lcr_dlab)) ++thr_writes;
          pc::outp(base + pc::uart_thr, uint8_t(value + k));
        }
        break;
    }
    check(u);
  }
  the_peer = nullptr;
  the_uart = nullptr;
  pc::power_off();
  return 0;
}
