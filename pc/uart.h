// SPDX-License-Identifier: GPL-2.0-or-later
// 8250/16450/16550 UART model: registers, FIFOs, interrupt identification, pacing.
//
// Principles of operation. The model keeps its whole state in one struct; register reads and
// writes are one switch each, and every change ends in update_irq(), the only place that
// decides the interrupt identification and the level of the IRQ line (gated by MCR OUT2, as
// the PC wires it). Time comes from the machine: advance() completes the characters whose
// last stop bit has gone out (one character time at the programmed speed and format after
// the shift register took them), fires the receive FIFO's character time-out, and takes
// received characters through its host line (pc/host_line.h), which paces the wire and says
// when the next character may come; the UART asks only while the receive FIFO (or the single
// holding register without FIFO) has room, so a fast host never brings more than the line
// could, nor causes an overrun the line would not have caused. Its own times (a character
// going out, the time-out, the modem lines' schedule) the UART plans itself; it tells the host
// line what its receiver is ready for, and when an idle machine must be back for the
// characters to come is the host line's to say.
// The modem lines are asked for on a schedule, at most once every 10 ms: at an MSR read when
// the last answer is older, and every 10 ms while modem-status interrupts are enabled (unless
// the wire's lines cannot change). The wire is opened at the first register access; a wire
// that cannot be opened leaves the port absent. The 16550 is the 16550A: a working 16-byte FIFO each way.
// The 16450 has no FIFO; the 8250 has no FIFO and no scratch register.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "pc/host_line.h"
#include "pc/machine.h"
#include "pc/wire.h"

namespace pc {

enum class uart_kind { u8250, u16450, u16550 };

// Registers (offsets from the base), bits named as in the datasheet.
constexpr uint16_t uart_rbr = 0, uart_thr = 0, uart_dll = 0;
constexpr uint16_t uart_ier = 1, uart_dlm = 1;
constexpr uint16_t uart_iir = 2, uart_fcr = 2;
constexpr uint16_t uart_lcr = 3, uart_mcr = 4, uart_lsr = 5, uart_msr = 6, uart_scr = 7;
constexpr uint16_t uart_port_count = 8;

constexpr uint32_t uart_clock_base = 115200;  // 1.8432 MHz / 16: baud = clock_base / divisor
constexpr int uart_fifo_size = 16;

constexpr uint8_t uart_ier_rdi = 0x01;   // received data available (and FIFO time-out)
constexpr uint8_t uart_ier_thri = 0x02;  // transmitter holding register empty
constexpr uint8_t uart_ier_rlsi = 0x04;  // receiver line status
constexpr uint8_t uart_ier_msi = 0x08;   // modem status
constexpr uint8_t uart_ier_mask = 0x0F;

constexpr uint8_t uart_iir_no_int = 0x01;
constexpr uint8_t uart_iir_msi = 0x00;
constexpr uint8_t uart_iir_thri = 0x02;
constexpr uint8_t uart_iir_rdi = 0x04;
constexpr uint8_t uart_iir_rlsi = 0x06;
constexpr uint8_t uart_iir_cti = 0x0C;   // character time-out (FIFO mode)
constexpr uint8_t uart_iir_fifo = 0xC0;  // FIFOs enabled (16550A)

constexpr uint8_t uart_fcr_enable = 0x01;
constexpr uint8_t uart_fcr_clear_rx = 0x02;
constexpr uint8_t uart_fcr_clear_tx = 0x04;
constexpr uint8_t uart_fcr_dma = 0x08;
constexpr uint8_t uart_fcr_trigger = 0xC0;  // 00: 1, 40: 4, 80: 8, C0: 14 bytes

constexpr uint8_t uart_lcr_wlen = 0x03;    // data bits - 5
constexpr uint8_t uart_lcr_stop = 0x04;    // 2 stop bits (1.5 with 5 data bits)
constexpr uint8_t uart_lcr_parity = 0x08;  // parity enable
constexpr uint8_t uart_lcr_even = 0x10;    // even parity select
constexpr uint8_t uart_lcr_stick = 0x20;   // stick parity: mark (with odd) or space (with even)
constexpr uint8_t uart_lcr_break = 0x40;
constexpr uint8_t uart_lcr_dlab = 0x80;    // divisor latch access

constexpr uint8_t uart_mcr_dtr = 0x01;
constexpr uint8_t uart_mcr_rts = 0x02;
constexpr uint8_t uart_mcr_out1 = 0x04;
constexpr uint8_t uart_mcr_out2 = 0x08;  // on the PC: enables the IRQ line driver
constexpr uint8_t uart_mcr_loop = 0x10;
constexpr uint8_t uart_mcr_mask = 0x1F;

constexpr uint8_t uart_lsr_dr = 0x01;
constexpr uint8_t uart_lsr_oe = 0x02;
constexpr uint8_t uart_lsr_pe = 0x04;
constexpr uint8_t uart_lsr_fe = 0x08;
constexpr uint8_t uart_lsr_bi = 0x10;
constexpr uint8_t uart_lsr_thre = 0x20;
constexpr uint8_t uart_lsr_temt = 0x40;
constexpr uint8_t uart_lsr_fifo_error = 0x80;  // 16550: an erroneous byte is in the FIFO
constexpr uint8_t uart_lsr_errors = uart_lsr_oe | uart_lsr_pe | uart_lsr_fe | uart_lsr_bi;

constexpr uint8_t uart_msr_dcts = 0x01;
constexpr uint8_t uart_msr_ddsr = 0x02;
constexpr uint8_t uart_msr_teri = 0x04;  // RI went from on to off
constexpr uint8_t uart_msr_ddcd = 0x08;
constexpr uint8_t uart_msr_cts = 0x10;
constexpr uint8_t uart_msr_dsr = 0x20;
constexpr uint8_t uart_msr_ri = 0x40;
constexpr uint8_t uart_msr_dcd = 0x80;
constexpr uint8_t uart_msr_deltas = 0x0F;

// The registers as they stand, read without the side effects of a port read.
struct uart_registers {
  uint16_t divisor;
  uint8_t ier, iir, fcr, lcr, mcr, lsr, msr, scr;
};

class uart : public device {
 public:
  uart(uint16_t base, int irq, uart_kind kind, std::unique_ptr<wire> line);
  ~uart() override;
  uart(const uart&) = delete;
  uart& operator=(const uart&) = delete;

  uint8_t io_read(uint16_t port) override;
  void io_write(uint16_t port, uint8_t value) override;
  void advance(int64_t now_us) override;
  void plan(agenda& a) const override;
  bool input_to_come() const override;
  void waitables_ready(std::span<const watched> found, int64_t now_us) override;
  // Told once, at the first register access, when the wire cannot be opened and the port is
  // absent (whoever lists the port takes it off its list).
  void when_absent(std::function<void()> fn) { when_absent_ = std::move(fn); }

  // Read-only views for the host and tests.
  wire* line() const { return &line_.peer(); }
  // The format last given to the wire (baud 0 until the divisor has been programmed).
  const line_format& format() const { return s_.given_format; }
  uart_kind kind() const { return kind_; }
  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  uart_registers registers() const;
  int rx_fifo_level() const { return s_.rx_count; }  // characters waiting to be read
  int tx_fifo_level() const { return s_.tx_count; }  // characters waiting for the shift register
  bool shifting() const { return s_.tsr_busy; }      // a character is on its way out
  bool irq_line() const { return s_.irq_level; }     // what this UART drives on its IRQ line
  int64_t char_time_ns() const { return s_.char_ns; }  // one character at the present format
  // Zeroes the FIFO slots that hold no waiting character (read or sent already), and has the
  // wire do the same with its buffers: a password that went through leaves no copy in the
  // model's memory or the wire's. What is waiting stays.
  void wipe_spent() override;

 private:
  struct state {
    uint16_t divisor = 12;        // undefined after reset on the chip; 9600 baud here
    bool divisor_programmed = false;
    uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0, fcr = 0;
    uint8_t msr = 0;              // lines in the high nibble, deltas in the low
    uint8_t lsr_errors = 0;       // OE/PE/FE/BI revealed and not yet read
    bool fifo_error = false;      // LSR bit 7
    bool fifo_enabled = false;
    uint8_t trigger = 1;
    // receive side
    std::array<rx_char, uart_fifo_size> rx{};
    int rx_head = 0, rx_count = 0;
    uint8_t rbr = 0;              // the last character read, read again from an empty FIFO
    int64_t rx_timer_ns = 0;      // last character received or read: the time-out counts from here
    bool timeout_pending = false;
    // transmit side
    std::array<uint8_t, uart_fifo_size> tx{};
    int tx_head = 0, tx_count = 0;
    bool tsr_busy = false;
    uint8_t tsr = 0;
    int64_t tsr_done_ns = 0;
    bool thre_pending = false;
    // interrupt and wire
    uint8_t iir_id = uart_iir_no_int;
    bool irq_level = false;
    bool wire_dtr = false, wire_rts = false, wire_break = false;
    bool in_loop = false;
    bool opened = false, absent = false;  // the wire is opened at the first register access
    int64_t modem_due_ns = 0;     // the next modem-line query is due
    int64_t char_ns = 0;          // one character's time at the divisor and format
    line_format given_format{};
  };

  int rx_capacity() const;
  bool can_receive() const;
  int64_t timeout_at_ns() const;
  uint8_t lsr_value() const;
  uint8_t iir_value() const;
  line_format current_format() const;
  void time_the_format();
  bool ensure_open() { return s_.opened ? !s_.absent : open_wire(); }
  bool open_wire();
  bool modem_watched() const;

  void update_irq();
  void update_msr(uint8_t lines);
  void apply_outputs();
  void sample_modem(int64_t at_ns);
  void reveal_head();
  void push_rx(rx_char c, int64_t at_ns);
  uint8_t pop_rx(int64_t at_ns);
  void room_made(int64_t at_ns);
  void clear_rx();
  void clear_tx();
  void write_thr(uint8_t value, int64_t at_ns);
  void start_shift(int64_t at_ns);
  void finish_shift();
  void write_fcr(uint8_t value);
  void write_lcr(uint8_t value);

  const uint16_t base_;
  const int irq_;
  const uart_kind kind_;
  const int source_;
  host_line line_;
  state s_;
  std::function<void()> when_absent_;
};

// Put a UART with its wire at a base address on an IRQ line; the machine owns it.
uart& attach_uart(uint16_t base, int irq, uart_kind kind, std::unique_ptr<wire> line);

}  // namespace pc
