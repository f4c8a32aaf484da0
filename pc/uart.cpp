// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/uart.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "pc/ring.h"
#include "pc/time_units.h"

namespace pc {

static_assert(uart_lsr_oe == rx_overrun && uart_lsr_pe == rx_parity_error &&
              uart_lsr_fe == rx_framing_error && uart_lsr_bi == rx_break,
              "a received character's error bits are its line status bits");

namespace {

// The modem lines are asked for at most this often: on a USB adapter every query is a control
// transfer that can take longer than a character.
constexpr int64_t modem_period_ns = 10 * 1000000;
constexpr int timeout_chars = 4;
constexpr uint8_t trigger_levels[4] = {1, 4, 8, 14};
constexpr uint8_t fcr_kept = uart_fcr_enable | uart_fcr_dma | uart_fcr_trigger;
constexpr uint8_t unclaimed_port = 0xFF;

// Each UART drives its IRQ line as its own source, so that COM1 and COM3 (or COM2 and COM4)
// can share a line as a wired OR. Ids are held while the UART lives; 0 is the timer's.
uint32_t used_sources = 1;

int claim_source() {
  for (int id = 1; id < 32; ++id)
    if (!(used_sources & (1u << id))) {
      used_sources |= 1u << id;
      return id;
    }
  throw std::logic_error("pc: too many UARTs on one machine");
}

uint8_t data_mask(uint8_t lcr) { return uint8_t(0xFF >> (3 - (lcr & uart_lcr_wlen))); }

uint8_t modem_bits(const modem_lines& m) {
  return uint8_t((m.cts ? uart_msr_cts : 0) | (m.dsr ? uart_msr_dsr : 0) | (m.ri ? uart_msr_ri : 0) |
                 (m.dcd ? uart_msr_dcd : 0));
}

}  // namespace

uart::uart(uint16_t base, int irq, uart_kind kind, std::unique_ptr<wire> line)
    : base_(base), irq_(irq), kind_(kind), source_(claim_source()), line_(std::move(line)) {
  time_the_format();
}

// The wire is opened at the first register access, so a port the program never touches is
// never opened. One that cannot be opened is absent: it reads as an unclaimed port, as if no
// UART were there, and whoever listed it hears so.
bool uart::open_wire() {
  s_.opened = true;
  std::string error;
  if (!line_.peer().open(error)) {
    s_.absent = true;
    if (when_absent_) when_absent_();
    return false;
  }
  s_.msr = modem_bits(line_.peer().modem());
  // After reset DTR and RTS are inactive, while a host tty raises them when it is opened.
  line_.peer().set(line_control{false, false});
  return true;
}

uart::~uart() { used_sources &= ~(1u << source_); }

// ---- derived values --------------------------------------------------------------------

int uart::rx_capacity() const { return s_.fifo_enabled ? uart_fifo_size : 1; }

bool uart::can_receive() const {
  return s_.rx_count < rx_capacity() && !(s_.mcr & uart_mcr_loop);
}

// The FIFO's character time-out is armed while characters wait in it and it has not gone off:
// it goes off four character times after the last character came in or was read.
int64_t uart::timeout_at_ns() const {
  if (!s_.fifo_enabled || s_.rx_count == 0 || s_.timeout_pending) return no_event;
  return s_.rx_timer_ns + timeout_chars * char_time_ns();
}

bool uart::modem_watched() const { return (s_.ier & uart_ier_msi) && !(s_.mcr & uart_mcr_loop); }

void uart::time_the_format() {
  // Counted in half bits for the 1.5 stop bits of a 5-bit word.
  int data = 5 + (s_.lcr & uart_lcr_wlen);
  int half_bits = 2 * (1 + data + ((s_.lcr & uart_lcr_parity) ? 1 : 0));
  if (!(s_.lcr & uart_lcr_stop))
    half_bits += 2;
  else
    half_bits += data == 5 ? 3 : 4;
  int64_t divisor = s_.divisor ? s_.divisor : 65536;
  s_.char_ns = half_bits * divisor * ns_per_s / (2 * int64_t(uart_clock_base));
}

line_format uart::current_format() const {
  line_format f;
  f.baud = uart_clock_base / (s_.divisor ? s_.divisor : 65536u);
  f.data_bits = uint8_t(5 + (s_.lcr & uart_lcr_wlen));
  f.stop_bits = (s_.lcr & uart_lcr_stop) ? 2 : 1;
  if (!(s_.lcr & uart_lcr_parity))
    f.parity = 'N';
  else if (s_.lcr & uart_lcr_stick)
    f.parity = (s_.lcr & uart_lcr_even) ? 'S' : 'M';
  else
    f.parity = (s_.lcr & uart_lcr_even) ? 'E' : 'O';
  return f;
}

uint8_t uart::lsr_value() const {
  uint8_t v = s_.lsr_errors;
  if (s_.rx_count > 0) v |= uart_lsr_dr;
  if (s_.tx_count == 0) v |= uart_lsr_thre;
  if (s_.tx_count == 0 && !s_.tsr_busy) v |= uart_lsr_temt;
  if (s_.fifo_enabled && s_.fifo_error) v |= uart_lsr_fifo_error;
  return v;
}

uint8_t uart::iir_value() const { return uint8_t(s_.iir_id | (s_.fifo_enabled ? uart_iir_fifo : 0)); }

uart_registers uart::registers() const {
  return {s_.divisor, s_.ier,    iir_value(), s_.fcr, s_.lcr,
          s_.mcr,     lsr_value(), s_.msr,    kind_ == uart_kind::u8250 ? unclaimed_port : s_.scr};
}

// ---- the single point of truth for interrupts --------------------------------------------

void uart::update_irq() {
  uint8_t id = uart_iir_no_int;
  int trigger = s_.fifo_enabled ? s_.trigger : 1;
  if ((s_.ier & uart_ier_rlsi) && (s_.lsr_errors & uart_lsr_errors))
    id = uart_iir_rlsi;
  else if ((s_.ier & uart_ier_rdi) && s_.timeout_pending)
    id = uart_iir_cti;
  else if ((s_.ier & uart_ier_rdi) && s_.rx_count >= trigger)
    id = uart_iir_rdi;
  else if ((s_.ier & uart_ier_thri) && s_.thre_pending)
    id = uart_iir_thri;
  else if ((s_.ier & uart_ier_msi) && (s_.msr & uart_msr_deltas))
    id = uart_iir_msi;
  s_.iir_id = id;
  // OUT2 enables the PC's line driver; loopback forces the OUT2 pin inactive, so it cuts the
  // line too, as it does on the PC.
  bool level = id != uart_iir_no_int && (s_.mcr & uart_mcr_out2) && !(s_.mcr & uart_mcr_loop);
  if (level != s_.irq_level) {
    s_.irq_level = level;
    set_irq(irq_, source_, level);
  }
}

// ---- modem lines -----------------------------------------------------------------------

void uart::update_msr(uint8_t lines) {
  uint8_t old = s_.msr & 0xF0;
  uint8_t changed = uint8_t((old ^ lines) >> 4);
  uint8_t deltas = changed & (uart_msr_dcts | uart_msr_ddsr | uart_msr_ddcd);
  if ((old & uart_msr_ri) && !(lines & uart_msr_ri)) deltas |= uart_msr_teri;
  s_.msr = uint8_t(lines | (s_.msr & uart_msr_deltas) | deltas);
}

void uart::sample_modem(int64_t at_ns) {
  update_msr(modem_bits(line_.peer().modem()));
  s_.modem_due_ns = at_ns + modem_period_ns;
}

// The pins the wire sees: loopback holds DTR, RTS and the serial output inactive.
void uart::apply_outputs() {
  bool loop = s_.mcr & uart_mcr_loop;
  bool dtr = !loop && (s_.mcr & uart_mcr_dtr);
  bool rts = !loop && (s_.mcr & uart_mcr_rts);
  bool brk = !loop && (s_.lcr & uart_lcr_break);
  if (dtr != s_.wire_dtr || rts != s_.wire_rts) {
    s_.wire_dtr = dtr;
    s_.wire_rts = rts;
    line_.peer().set(line_control{dtr, rts});
  }
  if (brk != s_.wire_break) {
    s_.wire_break = brk;
    line_.peer().set(line_break{brk});
  }
  if (loop) {
    uint8_t m = s_.mcr;
    update_msr(uint8_t(((m & uart_mcr_rts) ? uart_msr_cts : 0) | ((m & uart_mcr_dtr) ? uart_msr_dsr : 0) |
                       ((m & uart_mcr_out1) ? uart_msr_ri : 0) | ((m & uart_mcr_out2) ? uart_msr_dcd : 0)));
  } else if (s_.in_loop) {
    sample_modem(ns_of_us(now_us()));  // out of loopback the MSR shows the wire's lines at once
  }
  s_.in_loop = loop;
}

// ---- receive side ----------------------------------------------------------------------

// Parity, framing and break are shown when their byte reaches the head of the FIFO.
void uart::reveal_head() {
  if (s_.rx_count > 0) s_.lsr_errors |= s_.rx[s_.rx_head].errors & uart_lsr_errors;
}

void uart::push_rx(rx_char c, int64_t at_ns) {
  c.value &= data_mask(s_.lcr);  // bits beyond the word length read as 0
  c.errors &= uart_lsr_errors;
  if (s_.rx_count == rx_capacity()) {
    // Only the loopback can get here: the wire is asked only while there is room.
    s_.lsr_errors |= uart_lsr_oe;
    if (!s_.fifo_enabled) {  // without FIFO the new character overwrites the holding register
      s_.rx[s_.rx_head] = c;
      reveal_head();
    }
  } else {
    s_.rx[(s_.rx_head + s_.rx_count) % uart_fifo_size] = c;
    if (++s_.rx_count == 1) reveal_head();
    if (c.errors & (uart_lsr_pe | uart_lsr_fe | uart_lsr_bi)) s_.fifo_error = true;
  }
  s_.rx_timer_ns = std::max(s_.rx_timer_ns, at_ns);
  note_activity();
}

// A full FIFO held the wire back: its next character can come no sooner than the room does.
void uart::room_made(int64_t at_ns) {
  if (s_.rx_count == rx_capacity()) line_.room_made(at_ns);
}

uint8_t uart::pop_rx(int64_t at_ns) {
  s_.timeout_pending = false;
  s_.rx_timer_ns = std::max(s_.rx_timer_ns, at_ns);
  if (s_.rx_count == 0) return s_.rbr;
  room_made(at_ns);
  s_.rbr = s_.rx[s_.rx_head].value;
  s_.rx_head = (s_.rx_head + 1) % uart_fifo_size;
  --s_.rx_count;
  reveal_head();
  return s_.rbr;
}

void uart::clear_rx() {
  room_made(ns_of_us(now_us()));
  s_.rx_head = s_.rx_count = 0;
  s_.timeout_pending = false;
  s_.fifo_error = false;
}

// ---- transmit side ---------------------------------------------------------------------

void uart::clear_tx() {
  if (s_.tx_count > 0) s_.thre_pending = true;
  s_.tx_head = s_.tx_count = 0;
}

void uart::write_thr(uint8_t value, int64_t at_ns) {
  s_.thre_pending = false;
  int capacity = s_.fifo_enabled ? uart_fifo_size : 1;
  if (s_.tx_count < capacity) {
    s_.tx[(s_.tx_head + s_.tx_count) % uart_fifo_size] = value;
    ++s_.tx_count;
  } else if (!s_.fifo_enabled) {
    s_.tx[s_.tx_head] = value;  // the holding register is overwritten; a full FIFO drops it
  }
  if (!s_.tsr_busy) start_shift(at_ns);
}

// The shift register takes the next character; its last stop bit leaves one character later.
void uart::start_shift(int64_t at_ns) {
  if (s_.tx_count == 0) return;
  s_.tsr = uint8_t(s_.tx[s_.tx_head] & data_mask(s_.lcr));
  s_.tx_head = (s_.tx_head + 1) % uart_fifo_size;
  --s_.tx_count;
  s_.tsr_busy = true;
  s_.tsr_done_ns = at_ns + char_time_ns();
  if (s_.tx_count == 0) s_.thre_pending = true;
}

void uart::finish_shift() {
  int64_t done = s_.tsr_done_ns;
  s_.tsr_busy = false;
  if (s_.mcr & uart_mcr_loop) {
    push_rx(rx_char{s_.tsr, 0}, done);
  } else {
    line_.peer().transmit(s_.tsr, us_of_ns_up(done));
    note_activity();
  }
  start_shift(done);  // back to back: the next start bit follows the stop bit
}

// ---- registers -------------------------------------------------------------------------

void uart::write_fcr(uint8_t value) {
  if (kind_ != uart_kind::u16550) return;  // no FIFO: the port is IIR only
  bool enable = value & uart_fcr_enable;
  if (enable != s_.fifo_enabled) {
    clear_rx();
    clear_tx();
    s_.fifo_enabled = enable;
  }
  if (!enable) {  // the other bits are programmed only together with the enable bit
    s_.fcr = 0;
    return;
  }
  if (value & uart_fcr_clear_rx) clear_rx();
  if (value & uart_fcr_clear_tx) clear_tx();
  s_.trigger = trigger_levels[(value & uart_fcr_trigger) >> 6];
  s_.fcr = value & fcr_kept;
}

void uart::write_lcr(uint8_t value) {
  s_.lcr = value;
  time_the_format();
  apply_outputs();
  // The wire hears of a format only with the latch closed: a divisor written byte by byte
  // must not reach it half done.
  if (!(value & uart_lcr_dlab) && s_.divisor_programmed) {
    line_format f = current_format();
    if (!(f == s_.given_format)) {
      s_.given_format = f;
      line_.peer().set(f);
    }
  }
}

uint8_t uart::io_read(uint16_t port) {
  if (!ensure_open()) return unclaimed_port;
  int64_t now = ns_of_us(now_us());
  uint8_t v = unclaimed_port;
  bool dlab = s_.lcr & uart_lcr_dlab;
  switch (uint16_t(port - base_)) {
    case uart_rbr:
      v = dlab ? uint8_t(s_.divisor & 0xFF) : pop_rx(now);
      break;
    case uart_ier:
      v = dlab ? uint8_t(s_.divisor >> 8) : s_.ier;
      break;
    case uart_iir:
      v = iir_value();
      if (s_.iir_id == uart_iir_thri) s_.thre_pending = false;
      break;
    case uart_lcr:
      v = s_.lcr;
      break;
    case uart_mcr:
      v = s_.mcr;
      break;
    case uart_lsr:
      v = lsr_value();
      s_.lsr_errors = 0;
      // Cleared unless an erroneous byte waits behind the head; with the bit clear, none can
      // (a byte that comes in with an error sets it).
      if (s_.fifo_error) {
        s_.fifo_error = false;
        for (int i = 1; i < s_.rx_count; ++i)
          if (s_.rx[(s_.rx_head + i) % uart_fifo_size].errors & (uart_lsr_pe | uart_lsr_fe | uart_lsr_bi))
            s_.fifo_error = true;
      }
      break;
    case uart_msr:
      if (!(s_.mcr & uart_mcr_loop) && now >= s_.modem_due_ns) sample_modem(now);
      v = s_.msr;
      s_.msr &= uint8_t(~uart_msr_deltas);
      break;
    case uart_scr:
      if (kind_ != uart_kind::u8250) v = s_.scr;
      break;
  }
  update_irq();
  return v;
}

void uart::io_write(uint16_t port, uint8_t value) {
  if (!ensure_open()) return;
  int64_t now = ns_of_us(now_us());
  bool dlab = s_.lcr & uart_lcr_dlab;
  switch (uint16_t(port - base_)) {
    case uart_thr:
      if (dlab) {
        s_.divisor = uint16_t((s_.divisor & 0xFF00) | value);
        time_the_format();
        s_.divisor_programmed = true;
      } else {
        write_thr(value, now);
      }
      break;
    case uart_ier:
      if (dlab) {
        s_.divisor = uint16_t((s_.divisor & 0x00FF) | (value << 8));
        time_the_format();
        s_.divisor_programmed = true;
      } else {
        s_.ier = value & uart_ier_mask;
        // Enabling (or re-enabling) the interrupt while the holding register is empty
        // raises it at once; drivers start transmission this way.
        if ((s_.ier & uart_ier_thri) && s_.tx_count == 0) s_.thre_pending = true;
      }
      break;
    case uart_fcr:
      write_fcr(value);
      break;
    case uart_lcr:
      write_lcr(value);
      break;
    case uart_mcr:
      s_.mcr = value & uart_mcr_mask;
      apply_outputs();
      break;
    case uart_lsr:
    case uart_msr:
      break;  // factory-test writes; drivers that write them expect nothing to happen
    case uart_scr:
      s_.scr = value;
      break;
  }
  update_irq();
}

// ---- time ------------------------------------------------------------------------------

void uart::advance(int64_t now_us) {
  const int64_t now = ns_of_us(now_us);
  line_.advance(now_us);
  if (modem_watched() && now >= s_.modem_due_ns) sample_modem(now);
  // Everything due up to now, in time order: shifted-out characters, the receive time-out
  // and characters that an in-process peer delivers at given times.
  bool wire_refused = false;
  for (;;) {
    enum { none, shift_done, timeout, wire_char } which = none;
    int64_t t = now + 1;
    if (s_.tsr_busy && s_.tsr_done_ns < t) {
      which = shift_done;
      t = s_.tsr_done_ns;
    }
    if (int64_t at = timeout_at_ns(); at < t) {
      which = timeout;
      t = at;
    }
    if (!wire_refused && can_receive()) {
      int64_t w = line_.due_ns();
      if (w < t) {
        which = wire_char;
        t = w;
      }
    }
    if (which == none) break;
    switch (which) {
      case shift_done:
        finish_shift();
        break;
      case timeout:
        s_.timeout_pending = true;
        break;
      case wire_char: {
        rx_char c;
        if (line_.take(c, t, char_time_ns()))
          push_rx(c, t);
        else
          wire_refused = true;
        break;
      }
      case none:
        break;
    }
    update_irq();
  }
  update_irq();
}

void uart::plan(agenda& a) const {
  if (s_.tsr_busy) a.at(us_of_ns_up(s_.tsr_done_ns));
  if (modem_watched() && !line_.peer().outlook().modem_fixed) a.at(us_of_ns_up(s_.modem_due_ns));
  receiver_view r;
  r.room = can_receive();
  r.interrupts = s_.ier & uart_ier_rdi;
  r.until_interrupt = (s_.fifo_enabled ? s_.trigger : 1) - s_.rx_count;
  r.char_ns = char_time_ns();
  r.last_interrupt_after_ns = s_.fifo_enabled ? timeout_chars * char_time_ns() : 0;
  // The time-out goes off unless a character comes in first and starts the count again (a
  // character due at the same time comes after it): the receiver plans anew once it is in.
  if (int64_t at = timeout_at_ns(); at != no_event && !(r.room && line_.due_ns() < at)) a.at(us_of_ns_up(at));
  line_.plan(a, r);
}

bool uart::input_to_come() const { return line_.peer().outlook().input_to_come; }

void uart::waitables_ready(std::span<const watched> found, int64_t now_us) { line_.ready(found, now_us); }

void uart::wipe_spent() {
  wipe_ring_spent(s_.rx, size_t(s_.rx_head), size_t(s_.rx_count));
  wipe_ring_spent(s_.tx, size_t(s_.tx_head), size_t(s_.tx_count));
  line_.peer().wipe_spent();
}

uart& attach_uart(uint16_t base, int irq, uart_kind kind, std::unique_ptr<wire> line) {
  uart& u = attach_device(std::make_unique<uart>(base, irq, kind, std::move(line)));
  claim_ports(base, uart_port_count, &u);
  return u;
}

}  // namespace pc
