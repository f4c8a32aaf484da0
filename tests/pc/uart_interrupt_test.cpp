// SPDX-License-Identifier: GPL-2.0-or-later
// The UART model through the 8259: handlers in the vector table, late machines, shared lines.
#include "tests/pc/uart_fixture.h"

namespace {

using namespace uart_fixture;

// ---- interrupts through the 8259 ------------------------------------------------------------

// A minimal interrupt-driven driver: reads IIR until nothing is pending, then sends EOI.
struct mini_driver {
  uint16_t base = com1;
  int burst = 1;
  std::string to_send;
  std::string received;
  int64_t last_rx_us = -1;
  int interrupts = 0;
};
mini_driver drv;

void mini_isr() {
  ++drv.interrupts;
  for (;;) {
    uint8_t iir = inp(uint16_t(drv.base + uart_iir));
    if (iir & uart_iir_no_int) break;
    switch (iir & 0x0E) {
      case uart_iir_rdi:
      case uart_iir_cti:
        while (inp(uint16_t(drv.base + uart_lsr)) & uart_lsr_dr) {
          drv.received += char(inp(uint16_t(drv.base + uart_rbr)));
          drv.last_rx_us = now_us();
        }
        break;
      case uart_iir_thri:
        if (drv.to_send.empty()) {
          outp(uint16_t(drv.base + uart_ier), uart_ier_rdi);
        } else {
          for (int k = 0; k < drv.burst && !drv.to_send.empty(); ++k) {
            outp(uint16_t(drv.base + uart_thr), uint8_t(drv.to_send[0]));
            drv.to_send.erase(0, 1);
          }
        }
        break;
      default:
        inp(uint16_t(drv.base + uart_lsr));
        inp(uint16_t(drv.base + uart_msr));
        break;
    }
  }
  outp(pic_command, pic_eoi);
}

std::vector<int64_t> interrupt_times;
void timed_isr() {
  interrupt_times.push_back(now_us());
  mini_isr();
}

// The FIFO's character time-out is the chip's own: characters below the trigger level wait in
// the FIFO until four character times (start bit, data bits, parity, stop bits at the programmed
// speed) have passed with none coming in and none read; then the 16550 interrupts, and an idle
// machine is back for it at that time. The times are the data sheet's, worked out by hand.
struct cause {
  int64_t at_us;
  uint8_t iir;
};
std::vector<cause> causes;
uint16_t cause_base = com1;
void cause_isr() {
  causes.push_back({now_us(), inp(uint16_t(cause_base + uart_iir))});
  while (inp(uint16_t(cause_base + uart_lsr)) & uart_lsr_dr) inp(uint16_t(cause_base + uart_rbr));
  outp(pic_command, pic_eoi);
}

TEST_F(uart_test, the_fifo_time_out_interrupts_four_character_times_after_the_last_at_every_speed) {
  struct speed_case {
    const char* format;
    uint16_t divisor;
    uint8_t lcr;
    int64_t time_out_us;  // four character times, up to the whole microsecond the machine counts
  };
  const speed_case cases[] = {
      {"115200 8N1", 1, 0x03, 348},       // 4 x 10 bits / 115200 bit/s = 347.2 us
      {"57600 5N1.5", 2, 0x04, 521},      // 4 x 7.5 bits / 57600 bit/s = 520.8 us
      {"9600 8N1", 12, 0x03, 4167},       // 4 x 10 bits / 9600 bit/s = 4166.7 us
      {"2400 7E1", 48, 0x1A, 16667},      // 4 x 10 bits / 2400 bit/s = 16666.7 us
      {"300 8O2", 384, 0x0F, 160000},     // 4 x 12 bits / 300 bit/s = 160 ms
  };
  dos_set_vector(irq4_vector, cause_isr);
  outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
  cause_base = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    make(uart_kind::u16550, cause_base += 8);
    program(c.divisor, c.lcr);
    out(uart_fcr, 0xC7);  // trigger level 14: three characters raise no received-data interrupt
    out(uart_mcr, uart_mcr_out2);
    out(uart_ier, uart_ier_rdi);
    causes.clear();
    // Three characters, each two character times after the last: each starts the count again.
    const int64_t gap = c.time_out_us / 2, last = now_us() + 1000 + 2 * gap;
    test::queue_bytes(*peer, now_us() + 1000, "abc", gap);
    run_until([&] { return !causes.empty(); }, 1000);
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_EQ(causes[0].at_us, last + c.time_out_us);
    EXPECT_EQ(causes[0].iir, 0xCC) << "a character time-out";
    EXPECT_EQ(now_us(), last + c.time_out_us) << "the idle machine came back for it";
    out(uart_ier, 0);
    out(uart_mcr, 0);
  }
}

// An idle machine is not called back for every interrupt of a batch from a host wire's buffer:
// it comes back for the last, the time-out after the buffer's last character, or, when that is
// too far for one round (45 ms), in rounds of equal length, and then runs each handler at its
// own time, as a PC would have, with nothing lost.
TEST_F(uart_test, a_batch_from_a_host_wire_wakes_the_machine_once_and_keeps_its_times) {
  enum class back { last, halfway };
  struct batch_case {
    uint16_t divisor;
    size_t length;
    back when;  // at the last interrupt, or halfway from the first to the last: two rounds
  };
  dos_set_vector(irq4_vector, timed_isr);
  outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
  for (const batch_case c : {batch_case{1, 40, back::last}, batch_case{12, 40, back::last}, batch_case{12, 80, back::halfway}}) {
    SCOPED_TRACE(std::to_string(c.divisor) + " " + std::to_string(c.length));
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    make(uart_kind::u16550);
    probes.back().fd = pipe_fds[0];
    probes.back().lines_fixed = true;
    drv = mini_driver{com1, 1, "", "", -1, 0};
    interrupt_times.clear();
    program(c.divisor, 0x03);
    out(uart_fcr, 0xC7);  // trigger level 14
    out(uart_mcr, uart_mcr_out2);
    out(uart_ier, uart_ier_rdi);
    std::string text;
    for (size_t k = 0; k < c.length; ++k) text += char('0' + k % 64);
    idle();  // to a tick: the next is further off than any of the times below
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    const int64_t t = now_us();
    const int64_t ct = u->char_time_ns();
    auto at_char = [&](int k) { return (t * 1000 + k * ct + 999) / 1000; };
    test::queue_bytes(*peer, t, text);
    idle();  // poll: readable
    const int64_t last = at_char(int(text.size()) - 1) + 4 * ct / 1000, halfway = (at_char(13) + last) / 2;
    const int64_t waits = idle_waits();
    idle();
    EXPECT_EQ(idle_waits() - waits, 1);
    EXPECT_NEAR(now_us(), c.when == back::last ? last : halfway, 2);
    if (c.when == back::last) {
      EXPECT_EQ(drv.received, text) << "all in by the time-out";
    }
    run_until([&] { return drv.received.size() == text.size(); });
    EXPECT_EQ(drv.received, text);
    ASSERT_GE(interrupt_times.size(), 3u);
    EXPECT_NEAR(interrupt_times[0], at_char(13), 1) << "at the trigger level, not when the machine came back";
    EXPECT_NEAR(interrupt_times[1], at_char(27), 1);
    EXPECT_NEAR(interrupt_times.back(), at_char(int(text.size()) - 1) + 4 * ct / 1000, 2) << "the rest at the time-out";
    out(uart_ier, 0);
    out(uart_mcr, 0);
    probes.back().fd = -1;  // the next case's pipe may get the same number
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
}

// A host peer with a buffer of its own on a pipe, as a tty or a TCP wire is: readable() reads
// what the pipe has, receive() takes from what was read.
class pipe_wire : public peer_wire {
 public:
  explicit pipe_wire(int fd) : fd_(fd) {}
  std::string name() const override { return "pipe"; }
  void transmit(uint8_t, int64_t) override {}
  void readable(int64_t) override {
    char buf[256];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) in_.append(buf, size_t(n));
  }
  wire_outlook outlook() const override {
    return {.buffered = in_.size() - taken_, .watch = waitable{fd_}, .modem_fixed = true};
  }
  bool receive(rx_char& c, int64_t) override {
    if (taken_ == in_.size()) return false;
    c = {uint8_t(in_[taken_++]), 0};
    return true;
  }

 private:
  int fd_;
  std::string in_;
  size_t taken_ = 0;
};

// A 16550 at 115200 8N1 behind a pipe_wire, trigger level 14, received-data interrupts served by
// the mini driver, their times kept.
class pipe_line_test : public uart_test {
 protected:
  void SetUp() override {
    uart_test::SetUp();
    ASSERT_EQ(pipe(pipe_fds), 0);
    u = &attach_uart(com1, 4, uart_kind::u16550, std::make_unique<pipe_wire>(pipe_fds[0]));
    drv = mini_driver{com1, 1, "", "", -1, 0};
    interrupt_times.clear();
    dos_set_vector(irq4_vector, timed_isr);
    outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
    program(1, 0x03);
    out(uart_fcr, 0xC7);
    out(uart_mcr, uart_mcr_out2);
    out(uart_ier, uart_ier_rdi);
  }
  void TearDown() override {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    uart_test::TearDown();
  }
  void send(const std::string& text) { ASSERT_EQ(write(pipe_fds[1], text.data(), text.size()), ssize_t(text.size())); }
  int pipe_fds[2] = {-1, -1};
};

std::string more_to_send;
int pipe_for_more = -1;
// At its second interrupt the handler has the peer send more: it reaches the kernel while the
// machine is away, as a line that keeps coming does.
void isr_then_more() {
  timed_isr();
  if (interrupt_times.size() == 2) [[maybe_unused]] ssize_t n = write(pipe_for_more, more_to_send.data(), more_to_send.size());
}

// What came while the buffer was being taken is read when it runs dry and follows at the line's
// pace: every interrupt at its trigger level's time, no gap where one read ended.
TEST_F(pipe_line_test, a_line_that_keeps_coming_is_taken_on_at_its_pace) {
  dos_set_vector(irq4_vector, isr_then_more);
  more_to_send = std::string(40, 'm');
  pipe_for_more = pipe_fds[1];
  send(std::string(40, 'f'));
  const int64_t t = now_us(), ct = u->char_time_ns();
  auto at_char = [&](int k) { return (t * 1000 + k * ct + 999) / 1000; };
  run_until([&] { return drv.received.size() == 80; });
  ASSERT_EQ(interrupt_times.size(), 6u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(interrupt_times[size_t(k)], at_char(13 + 14 * k), 1) << "interrupt " << k;
  EXPECT_NEAR(interrupt_times[5], at_char(79) + 4 * ct / 1000, 2) << "the time-out after the last";
}

// A short batch's interrupt is on time either way; an idle machine comes back for it at once only
// for a program that waits for a time. One that looks for keys alone is back a round later, and
// its screen with it.
TEST_F(pipe_line_test, a_short_batch_brings_back_at_once_only_a_program_waiting_for_a_time) {
  for (bool waits_for_time : {true, false}) {
    SCOPED_TRACE(waits_for_time ? "waits for a time" : "looks for keys");
    interrupt_times.clear();
    drv.received.clear();
    send("12345");
    idle();  // poll: readable
    const int64_t t = now_us(), ct = u->char_time_ns();
    const int64_t time_out = (t * 1000 + 4 * ct + 999) / 1000 + 4 * ct / 1000;
    if (waits_for_time)
      idle();
    else
      EXPECT_FALSE(bios_key_ready());
    ASSERT_EQ(interrupt_times.size(), 1u);
    EXPECT_NEAR(interrupt_times[0], time_out, 2) << "the time-out after the fifth, at its time";
    EXPECT_EQ(drv.received, "12345");
    const int64_t back = waits_for_time ? time_out : (t * 1000 + 4 * ct + 999) / 1000 + host_line::rx_late_ns / 1000;
    EXPECT_NEAR(now_us(), back, 2);
  }
}

TEST_F(uart_test, a_handler_installed_in_the_vector_table_serves_both_directions) {
  struct driver_case {
    uart_kind kind;
    uint16_t base;
    uint8_t fcr;
    int burst;
    int64_t rx_delay_us;  // after the last byte's arrival: the 16550 waits for the time-out
  };
  dos_set_vector(irq4_vector, mini_isr);
  outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
  const std::string text = "the quick brown fox jumps over the lazy dog";
  const std::string reply = "hello";
  const driver_case cases[] = {{uart_kind::u8250, com1, 0x00, 1, 0}, {uart_kind::u16550, com3, 0xC7, 16, 4167}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    make(c.kind, c.base);
    drv = mini_driver{c.base, c.burst, text, "", -1, 0};
    program(12, 0x03);
    out(uart_fcr, c.fcr);
    out(uart_mcr, uart_mcr_dtr | uart_mcr_rts | uart_mcr_out2);
    int64_t t0 = now_us();
    test::queue_bytes(*peer, t0 + 1000, reply, 1042);
    out(uart_ier, uart_ier_rdi | uart_ier_thri);  // THR empty: the handler starts sending
    run_until([&] { return drv.received == reply && peer->sent_bytes.size() == text.size(); });
    EXPECT_EQ(peer->sent_text(), text);
    EXPECT_EQ(drv.last_rx_us - (t0 + 1000 + 4 * 1042), c.rx_delay_us);
    EXPECT_EQ(machine_pic().isr(), 0) << "every interrupt was acknowledged";
    EXPECT_GT(drv.interrupts, 0);
    out(uart_ier, 0);
    out(uart_mcr, 0);
  }
}

// A handler that serves one cause per interrupt relies on the IER toggle at its exit to get a
// new edge for the causes still pending: the line must really drop and rise again.
int single_cause_calls = 0;
void single_cause_isr() {
  ++single_cause_calls;
  uint8_t iir = inp(uint16_t(com1 + uart_iir));
  uint8_t ier = inp(uint16_t(com1 + uart_ier));
  if ((iir & 0x0E) == uart_iir_rdi) inp(uint16_t(com1 + uart_rbr));
  if ((iir & 0x0E) == uart_iir_thri) ier &= uint8_t(~uart_ier_thri);  // nothing to send
  outp(uint16_t(com1 + uart_ier), 0);
  outp(pic_command, pic_eoi);
  outp(uint16_t(com1 + uart_ier), ier);
}

TEST_F(uart_test, toggling_ier_at_handler_exit_raises_a_new_edge) {
  make(uart_kind::u16450);
  dos_set_vector(irq4_vector, single_cause_isr);
  outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
  program(12, 0x03);
  out(uart_mcr, uart_mcr_out2);
  disable();
  queue('x');
  out(uart_ier, uart_ier_rdi | uart_ier_thri);  // received data and THRE both pending
  enable();
  EXPECT_EQ(single_cause_calls, 2) << "one call for the data, one for THRE";
  EXPECT_EQ(in(uart_iir), 0x01);
}

TEST_F(uart_test, uarts_sharing_a_line_drive_it_as_a_wired_or) {
  int calls = 0;
  static int* counter;
  counter = &calls;
  dos_set_vector(irq4_vector, [] {
    ++*counter;
    outp(pic_command, pic_eoi);
  });
  outp(pic_mask, uint8_t(inp(pic_mask) & ~irq4_bit));
  uart& a = make(uart_kind::u16550, com1, 4);
  out(uart_mcr, uart_mcr_out2);
  uart& b = make(uart_kind::u16550, com3, 4);
  out(uart_mcr, uart_mcr_out2);
  auto thre = [](uart& x, bool on) { outp(uint16_t(x.base() + uart_ier), on ? uart_ier_thri : 0); };

  thre(a, true);
  EXPECT_EQ(calls, 1);
  thre(b, true);  // the line is already high: no edge
  EXPECT_EQ(calls, 1);
  thre(a, false);
  thre(a, true);  // b held the line high meanwhile
  EXPECT_EQ(calls, 1);
  thre(a, false);
  thre(b, false);
  thre(a, true);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(a.irq_line());
  EXPECT_FALSE(b.irq_line());
}

}  // namespace
