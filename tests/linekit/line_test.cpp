// SPDX-License-Identifier: GPL-2.0-or-later
// The line over the emulated UART: open and close, characters both ways, modem controls.
#include <memory>
#include <string>
#include <vector>

#include "linekit/line.h"
#include "pc/pic.h"
#include "pc/uart.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace linekit;

constexpr uint16_t com1 = 0x3F8;
constexpr uint8_t com1_mask = 0x10, com1_vector = 0x0C;
constexpr uint16_t com2 = 0x2F8;
constexpr uint8_t com2_mask = 0x08, com2_vector = 0x0B;

int stray_calls = 0;
void earlier_handler() { ++stray_calls; }

class line_test : public test::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    wire = std::make_shared<test::scripted_wire::shared>();
    uart = &pc::attach_uart(com1, 4, pc::uart_kind::u16550, std::make_unique<test::scripted_wire>(wire));
  }
  void open(const char* params = "9600N81", uint32_t rx = 4096, uint32_t tx = 1050) {
    ASSERT_EQ(line_buffers(port, rx, tx, 1), 1);
    ASSERT_EQ(line_open(port, com1, com1_mask, com1_vector, params), 0);
  }
  std::string take_all() {
    std::string out;
    while (line_pending(port)) out += char(line_get(port) & 0xFF);
    return out;
  }
  // The machine's own view of what the line has done to the PC.
  struct pc_side {
    pc::uart_registers regs;
    uint8_t pic_mask;
    pc::isr vector;
  };
  pc_side snapshot() const { return {uart->registers(), pc::machine_pic().imr(), pc::dos_get_vector(com1_vector)}; }

  std::shared_ptr<test::scripted_wire::shared> wire;
  pc::uart* uart = nullptr;
  line_record port;
};

TEST_F(line_test, open_programs_the_uart_and_takes_the_interrupt) {
  open("9600N81");
  EXPECT_EQ(wire->format, (pc::line_format{9600, 8, 'N', 1}));
  EXPECT_TRUE(wire->dtr);
  EXPECT_TRUE(wire->rts);
  auto r = uart->registers();
  EXPECT_EQ(r.divisor, 12);
  EXPECT_EQ(r.mcr & pc::uart_mcr_out2, pc::uart_mcr_out2) << "OUT2 lets the interrupt through";
  EXPECT_EQ(r.ier & pc::uart_ier_rdi, pc::uart_ier_rdi);
  EXPECT_EQ(pc::machine_pic().imr() & com1_mask, 0) << "unmasked at the 8259";
  EXPECT_NE(pc::dos_get_vector(com1_vector), nullptr);
  EXPECT_STREQ(port.params, "9600N81");
}

TEST_F(line_test, format_table) {
  struct format_case {
    const char* text;
    pc::line_format format;
  };
  for (const auto& k : {format_case{"19200E71", {19200, 7, 'E', 1}}, format_case{"2400o82", {2400, 8, 'O', 2}},
                        format_case{"115200N81", {115200, 8, 'N', 1}}, format_case{"4800n81", {4800, 8, 'N', 1}}}) {
    open(k.text);
    EXPECT_EQ(wire->format, k.format) << k.text;
    line_close(port);
  }
}

TEST_F(line_test, a_bad_text_fails_without_touching_anything) {
  ASSERT_EQ(line_buffers(port, 4096, 1050, 1), 1);
  pc_side before = snapshot();
  struct error_case {
    const char* text;
    int code;
  };
  for (auto k : {error_case{"9600X81", 4}, error_case{"9600N91", 8}, error_case{"9600N83", 16},
                 error_case{"0N81", 2}, error_case{"COM2", 2}}) {
    EXPECT_EQ(line_open(port, com1, com1_mask, com1_vector, k.text), k.code) << k.text;
    pc_side after = snapshot();
    EXPECT_EQ(after.regs.ier, before.regs.ier);
    EXPECT_EQ(after.regs.lcr, before.regs.lcr);
    EXPECT_EQ(after.regs.mcr, before.regs.mcr);
    EXPECT_EQ(after.pic_mask, before.pic_mask);
    EXPECT_EQ(after.vector, before.vector);
    EXPECT_FALSE(port.open);
  }
}

TEST_F(line_test, no_rings_is_error_1) {
  EXPECT_EQ(line_open(port, com1, com1_mask, com1_vector, "9600N81"), line_error_rings);
  pc::fail_allocations_after(1);  // the receive ring is had, the transmit ring is not
  EXPECT_EQ(line_buffers(port, 4096, 1050, 1), 0);
  EXPECT_EQ(line_open(port, com1, com1_mask, com1_vector, "9600N81"), line_error_rings);
  EXPECT_EQ(line_open(port, com1, com1_mask, com1_vector, "9600X81"), line_error_rings)
      << "the rings are looked at before the text";
}

TEST_F(line_test, an_empty_text_keeps_the_present_format) {
  pc::outp(com1 + pc::uart_lcr, pc::uart_lcr_dlab);
  pc::outp(com1 + pc::uart_dll, 48);
  pc::outp(com1 + pc::uart_dlm, 0);
  pc::outp(com1 + pc::uart_lcr, 0x1A);  // 7 data bits, even parity
  open("");
  EXPECT_EQ(uart->registers().divisor, 48);
  EXPECT_EQ(uart->registers().lcr, 0x1A);
  EXPECT_EQ(wire->format, (pc::line_format{2400, 7, 'E', 1}));
}

TEST_F(line_test, close_puts_everything_back) {
  struct before_case {
    uint8_t ier, lcr, mcr, pic_mask;
    uint16_t divisor;
    bool fifo;
  };
  for (auto k : {before_case{0x00, 0x03, 0x00, 0xB8, 12, false}, before_case{0x05, 0x1F, 0x0B, 0xA8, 0x0180, true}}) {
    pc::outp(com1 + pc::uart_lcr, pc::uart_lcr_dlab);
    pc::outp(com1 + pc::uart_dll, uint8_t(k.divisor));
    pc::outp(com1 + pc::uart_dlm, uint8_t(k.divisor >> 8));
    pc::outp(com1 + pc::uart_lcr, k.lcr);
    pc::outp(com1 + pc::uart_fcr, k.fifo ? pc::uart_fcr_enable : 0);
    pc::outp(com1 + pc::uart_mcr, k.mcr);
    pc::outp(com1 + pc::uart_ier, k.ier);
    pc::outp(pc::pic_mask, k.pic_mask);
    pc::dos_set_vector(com1_vector, earlier_handler);
    bool dtr = wire->dtr, rts = wire->rts;
    pc_side before = snapshot();

    open("19200E71");
    line_dtr(port, 0);
    EXPECT_EQ(line_setup(port, "2400N82"), 0);
    line_write(port, "AT\r", 3);
    run_for_ms(50);
    line_close(port);

    pc_side after = snapshot();
    EXPECT_EQ(after.regs.divisor, before.regs.divisor);
    EXPECT_EQ(after.regs.lcr, before.regs.lcr);
    EXPECT_EQ(after.regs.mcr, before.regs.mcr);
    EXPECT_EQ(after.regs.ier, before.regs.ier);
    EXPECT_EQ(after.regs.iir & pc::uart_iir_fifo, before.regs.iir & pc::uart_iir_fifo) << "FIFOs on or off as before";
    EXPECT_EQ(after.pic_mask, before.pic_mask);
    EXPECT_EQ(after.vector, earlier_handler);
    EXPECT_EQ(wire->dtr, dtr);
    EXPECT_EQ(wire->rts, rts);
  }
}

TEST_F(line_test, received_characters_come_in_order_with_their_status) {
  open();
  test::queue_bytes(*wire, pc::now_us() + 1000, "hello, world", 1042);
  wire->incoming.push_back({pc::now_us() + 100000, pc::rx_char{'P', pc::rx_parity_error}});
  wire->incoming.push_back({pc::now_us() + 101000, pc::rx_char{'F', pc::rx_framing_error}});
  run_for_ms(150);
  std::vector<uint16_t> got;
  while (line_pending(port)) got.push_back(line_get(port));
  ASSERT_EQ(got.size(), 14u);
  std::string text;
  for (size_t i = 0; i < 12; ++i) {
    text += char(got[i] & 0xFF);
    EXPECT_EQ(got[i] >> 8, line_data_ready) << i;
  }
  EXPECT_EQ(text, "hello, world");
  EXPECT_EQ(got[12], uint16_t('P' | (line_data_ready | line_parity_error) << 8));
  EXPECT_EQ(got[13], uint16_t('F' | (line_data_ready | line_framing_error) << 8));
  EXPECT_EQ(line_get(port), 0) << "an empty ring gives 0";
}

TEST_F(line_test, a_full_receive_ring_holds_the_rest_in_the_uart) {
  open("115200N81", 64, 16);
  std::string sent;
  for (int i = 0; i < 1000; ++i) sent += char('0' + i % 75);
  test::queue_bytes(*wire, pc::now_us() + 100, sent, 87);
  run_for_ms(30);
  EXPECT_TRUE(port.rx_throttled);
  EXPECT_FALSE(wire->rts) << "RTS drops while the ring is full";
  std::string got;
  run_until([&] {
    got += take_all();
    return got.size() >= sent.size();
  });
  EXPECT_EQ(got, sent) << "nothing lost, nothing reordered";
  EXPECT_TRUE(wire->rts);
}

// A pty hands over everything at once: the UART refills at every access, the handler works until
// the ring is full, and it must still leave the interrupt line ready for the next time.
TEST_F(line_test, a_peer_faster_than_the_line_fills_the_ring_and_is_still_heard) {
  open("115200N81");
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += char(' ' + i % 90);
  test::queue_bytes(*wire, pc::now_us() + 100, sent, 0);
  std::string got;
  run_until([&] {
    got += take_all();
    return got.size() >= sent.size();
  }, 5000);
  EXPECT_EQ(got, sent);
}

TEST_F(line_test, characters_go_out_at_the_line_speed) {
  open("9600N81");
  std::string cmd = "ATDT5551234\r";
  int64_t start = pc::now_us();
  EXPECT_EQ(line_write(port, cmd.data(), cmd.size()), 1050);
  run_until([&] { return wire->sent_bytes.size() == cmd.size(); });
  EXPECT_EQ(wire->sent_text(), cmd);
  // 10 bits a character at 9600 bit/s.
  double per_char_us = double(wire->sent_bytes.back().at_us - start) / double(cmd.size());
  EXPECT_NEAR(per_char_us, 1041.7, 5);
}

TEST_F(line_test, a_full_transmit_ring_refuses) {
  open("300N81", 4096, 4);
  // The transmitter takes what it can hold; the rest waits in the ring until it is full.
  std::string accepted;
  int last = 4;
  for (char c = 'a'; c <= 'z'; ++c) {
    int free = line_put(port, uint8_t(c));
    if (free < 0) break;
    EXPECT_LE(free, last);
    last = free;
    accepted += c;
  }
  EXPECT_EQ(last, 0) << "the ring filled up before refusing";
  EXPECT_LT(accepted.size(), 26u);
  EXPECT_EQ(line_write(port, "12", 2), -1) << "a block that does not fit is refused whole";
  run_until([&] { return wire->sent_bytes.size() == accepted.size(); });
  run_for_ms(200);
  EXPECT_EQ(wire->sent_text(), accepted);
  EXPECT_EQ(line_write(port, "0123", 4), 4) << "an empty ring takes a whole block";
}

TEST_F(line_test, dropped_output_is_never_sent) {
  open("300N81");
  line_write(port, "0123456789", 10);
  line_write(port, std::string(100, 'z').data(), 100);
  line_drop_output(port);
  run_for_ms(2000);
  std::string sent = wire->sent_text();
  EXPECT_EQ(sent.find('z'), std::string::npos);
  EXPECT_EQ(sent, "0123456789") << "what the UART already held still goes";
  line_put(port, '!');
  run_for_ms(100);
  EXPECT_EQ(wire->sent_text().back(), '!') << "and the line still sends";
}

TEST_F(line_test, dropped_input_is_gone) {
  open();
  test::queue_bytes(*wire, pc::now_us() + 100, "stale", 1042);
  run_for_ms(50);
  ASSERT_TRUE(line_pending(port));
  line_drop_input(port);
  EXPECT_FALSE(line_pending(port));
  test::queue_bytes(*wire, pc::now_us() + 100, "new", 1042);
  run_for_ms(50);
  EXPECT_EQ(take_all(), "new");
}

TEST_F(line_test, carrier_follows_the_modem_status) {
  wire->lines.dcd = true;
  open();
  EXPECT_EQ(line_carrier(port), 1) << "read at open";
  wire->lines.dcd = false;
  run_for_ms(1);
  EXPECT_EQ(line_carrier(port), 0) << "read on the modem status interrupt";
  wire->lines.dcd = true;
  run_for_ms(1);
  EXPECT_EQ(line_carrier(port), 1);
}

TEST_F(line_test, dtr_on_and_off) {
  open();
  line_dtr(port, 0);
  EXPECT_FALSE(wire->dtr);
  EXPECT_TRUE(wire->rts);
  line_dtr(port, 1);
  EXPECT_TRUE(wire->dtr);
}

TEST_F(line_test, setup_reprograms_the_open_line) {
  open("4800N81");
  EXPECT_EQ(line_setup(port, "19200e71"), 0);
  EXPECT_EQ(wire->format, (pc::line_format{19200, 7, 'E', 1}));
  EXPECT_STREQ(port.params, "19200e71");
  EXPECT_EQ(line_setup(port, "9600Q81"), line_error_parity);
  EXPECT_EQ(wire->format, (pc::line_format{19200, 7, 'E', 1})) << "a bad text changes nothing";
  EXPECT_STREQ(port.params, "19200e71");
  EXPECT_EQ(line_setup(port, "38400N81xxxxxxxx"), 0);
  EXPECT_STREQ(port.params, "38400N81x") << "at most 9 characters are kept";
  // The line still works at the new speed.
  test::queue_bytes(*wire, pc::now_us() + 100, "ok", 300);
  run_for_ms(10);
  EXPECT_EQ(take_all(), "ok");
}

TEST_F(line_test, an_8250_without_fifo) {
  auto wire2 = std::make_shared<test::scripted_wire::shared>();
  pc::attach_uart(com2, 3, pc::uart_kind::u8250, std::make_unique<test::scripted_wire>(wire2));
  line_record com2_port;
  ASSERT_EQ(line_buffers(com2_port, 4096, 1050, 1), 1);
  ASSERT_EQ(line_open(com2_port, com2, com2_mask, com2_vector, "9600N81"), 0);
  EXPECT_EQ(com2_port.fifo_depth, 1u);
  line_write(com2_port, "AT\r", 3);
  test::queue_bytes(*wire2, pc::now_us() + 100, "OK\r\n", 1042);
  run_for_ms(20);
  EXPECT_EQ(wire2->sent_text(), "AT\r");
  std::string got;
  while (line_pending(com2_port)) got += char(line_get(com2_port));
  EXPECT_EQ(got, "OK\r\n");
  line_close(com2_port);
}

TEST_F(line_test, two_lines_on_two_interrupts) {
  auto wire2 = std::make_shared<test::scripted_wire::shared>();
  pc::attach_uart(com2, 3, pc::uart_kind::u16550, std::make_unique<test::scripted_wire>(wire2));
  open();
  line_record com2_port;
  ASSERT_EQ(line_buffers(com2_port, 256, 256, 1), 1);
  ASSERT_EQ(line_open(com2_port, com2, com2_mask, com2_vector, "9600N81"), 0);
  line_record third;
  ASSERT_EQ(line_buffers(third, 256, 256, 1), 1);
  EXPECT_EQ(line_open(third, com2, com2_mask, com2_vector, "9600N81"), line_error_rings)
      << "an interrupt already served by another line";
  test::queue_bytes(*wire, pc::now_us() + 100, "one", 1042);
  test::queue_bytes(*wire2, pc::now_us() + 100, "two", 1042);
  run_for_ms(20);
  EXPECT_EQ(take_all(), "one");
  std::string got;
  while (line_pending(com2_port)) got += char(line_get(com2_port));
  EXPECT_EQ(got, "two");
  line_close(com2_port);
}

TEST_F(line_test, a_record_that_goes_away_open_leaves_no_dangling_handler) {
  {
    line_record brief;
    ASSERT_EQ(line_buffers(brief, 256, 256, 1), 1);
    ASSERT_EQ(line_open(brief, com1, com1_mask, com1_vector, "9600N81"), 0);
  }
  test::queue_bytes(*wire, pc::now_us() + 100, "late", 1042);
  run_for_ms(20);  // the interrupt still comes; the kit's entry only acknowledges it
  open();
  test::queue_bytes(*wire, pc::now_us() + 100, "fresh", 1042);
  run_for_ms(20);
  EXPECT_EQ(take_all(), "fresh");
}

}  // namespace
