// SPDX-License-Identifier: GPL-2.0-or-later
// The UART model: registers, interrupt identification, FIFOs, pacing, the wire, the modem lines.
#include "tests/pc/uart_fixture.h"

namespace {

using namespace uart_fixture;

// ---- register scenarios ---------------------------------------------------------------------

// w: write reg; r: read reg and expect value; q: a byte (value) with error bits (reg) arrives
// (the clock runs until the line has brought it); m: the peer's modem lines become value (MSR
// bits 4-7) and 10 ms pass; t: run to value us after the start;
// i: the IRQ line is value; c: the wire's DTR (1), RTS (2), break (4) are value;
// n: value bytes have reached the wire.
struct step {
  char op;
  uint16_t reg;
  int value;
};
struct scenario {
  const char* name;
  uart_kind kind;
  std::vector<step> steps;
};

// Every scenario starts at 9600 baud 8N1: one character is 1041.67 us.
const scenario scenarios[] = {
    {"priority: line status, received data, THRE, modem status",
     uart_kind::u16450,
     {{'w', uart_ier, 0x0F}, {'q', uart_lsr_pe, 'x'}, {'m', 0, 0x30},  // DCD drops
      {'r', uart_iir, 0x06}, {'r', uart_lsr, 0x65}, {'r', uart_iir, 0x04}, {'r', uart_rbr, 'x'},
      {'r', uart_iir, 0x02},  // not cleared by the reads that reported higher causes
      {'r', uart_iir, 0x00}, {'r', uart_msr, 0x38}, {'r', uart_iir, 0x01}}},
    {"THRE: raised by enabling it while empty and when the register empties",
     uart_kind::u16450,
     {{'r', uart_iir, 0x01}, {'w', uart_ier, 0x02}, {'r', uart_iir, 0x02},
      {'r', uart_iir, 0x01},  // cleared by the read that reported it
      {'w', uart_ier, 0x02},  // written again
      {'r', uart_iir, 0x02}, {'w', uart_thr, 'a'},  // straight into the shift register: empty again
      {'r', uart_iir, 0x02}, {'w', uart_thr, 'b'},  // waits in the holding register
      {'r', uart_iir, 0x01}, {'r', uart_lsr, 0x00}, {'t', 0, 1041}, {'r', uart_lsr, 0x00}, {'n', 0, 0},
      {'t', 0, 1042},  // 'a' is out, 'b' moves on
      {'n', 0, 1}, {'r', uart_lsr, 0x20}, {'r', uart_iir, 0x02}, {'t', 0, 2084}, {'r', uart_lsr, 0x60},
      {'n', 0, 2}}},
    {"LSR errors and MSR deltas clear on read",
     uart_kind::u16450,
     {{'q', uart_lsr_bi | uart_lsr_fe, 0x00}, {'r', uart_lsr, 0x79}, {'r', uart_lsr, 0x61},
      {'r', uart_rbr, 0x00}, {'r', uart_lsr, 0x60}, {'m', 0, 0xF0},  // RI rises: no delta
      {'r', uart_msr, 0xF0}, {'m', 0, 0xB0},  // RI falls: trailing edge
      {'r', uart_msr, 0xB4}, {'r', uart_msr, 0xB0}, {'m', 0, 0x00}, {'r', uart_msr, 0x0B},
      {'r', uart_msr, 0x00}, {'w', uart_ier, 0x08}, {'m', 0, 0x10}, {'r', uart_iir, 0x00},
      {'r', uart_msr, 0x11}, {'r', uart_iir, 0x01}}},
    {"divisor latch",
     uart_kind::u16450,
     {{'w', uart_lcr, 0x83}, {'w', uart_dll, 0x80}, {'w', uart_dlm, 0x01}, {'r', uart_dll, 0x80},
      {'r', uart_dlm, 0x01}, {'r', uart_lcr, 0x83}, {'w', uart_lcr, 0x03}, {'r', uart_ier, 0x00},
      {'w', uart_ier, 0xFF}, {'r', uart_ier, 0x0F}, {'w', uart_lcr, 0x83}, {'r', uart_dlm, 0x01},
      {'w', uart_thr, 0x0C},  // the divisor, not a character
      {'w', uart_dlm, 0x00}, {'w', uart_lcr, 0x03}, {'r', uart_ier, 0x0F}, {'t', 0, 5000},
      {'n', 0, 0}}},
    {"errors travel with their byte through the FIFO",
     uart_kind::u16550,
     {{'w', uart_fcr, 0x07}, {'q', 0, 'a'}, {'q', uart_lsr_fe, 'b'}, {'q', 0, 'c'},
      {'r', uart_lsr, 0xE1},  // FIFO error, but the head is clean
      {'r', uart_lsr, 0xE1}, {'r', uart_rbr, 'a'}, {'r', uart_lsr, 0xE9}, {'r', uart_lsr, 0x61},
      {'r', uart_rbr, 'b'}, {'r', uart_rbr, 'c'}, {'r', uart_lsr, 0x60},
      {'q', uart_lsr_oe, 'd'},  // an overrun the host saw before this byte
      {'w', uart_ier, 0x04}, {'r', uart_iir, 0xC6}, {'r', uart_lsr, 0x63}, {'r', uart_iir, 0xC1},
      {'r', uart_rbr, 'd'}}},
    {"character time-out: 4 characters after the last byte in or out",
     uart_kind::u16550,
     {{'w', uart_fcr, 0xC7}, {'w', uart_ier, 0x01}, {'q', 0, 'a'}, {'q', 0, 'b'},
      {'q', 0, 'c'},  // at 0, 1041 and 2083
      {'r', uart_iir, 0xC1}, {'t', 0, 4000}, {'q', 0, 'd'},  // a new byte starts the count again
      {'t', 0, 6250}, {'r', uart_iir, 0xC1}, {'t', 0, 8166}, {'r', uart_iir, 0xC1}, {'t', 0, 8167},
      {'r', uart_iir, 0xCC}, {'r', uart_iir, 0xCC},
      {'r', uart_rbr, 'a'},  // a read clears it and starts the count again
      {'r', uart_iir, 0xC1}, {'t', 0, 12333}, {'r', uart_iir, 0xC1}, {'t', 0, 12334},
      {'r', uart_iir, 0xCC}}},
    {"FIFO clear bits",
     uart_kind::u16550,
     {{'q', 0, 'z'}, {'w', uart_fcr, 0x02},  // without the enable bit the clear bits do nothing
      {'r', uart_lsr, 0x61}, {'w', uart_fcr, 0x01},  // switching the FIFOs on clears them
      {'r', uart_lsr, 0x60}, {'q', 0, 'a'}, {'q', 0, 'b'}, {'r', uart_lsr, 0x61}, {'w', uart_fcr, 0x03},
      {'r', uart_lsr, 0x60}, {'w', uart_ier, 0x02}, {'w', uart_thr, '1'}, {'w', uart_thr, '2'},
      {'w', uart_thr, '3'}, {'r', uart_lsr, 0x00}, {'r', uart_iir, 0xC1},
      {'w', uart_fcr, 0x05},  // the shift register keeps its character
      {'r', uart_lsr, 0x20}, {'r', uart_iir, 0xC2},  // emptied by the clear: THRE
      {'t', 0, 5000}, {'n', 0, 1}, {'r', uart_lsr, 0x60}}},
    {"no FIFO: bytes wait in the wire instead of overrunning",
     uart_kind::u16450,
     {{'q', 0, 'a'}, {'q', 0, 'b'}, {'q', 0, 'c'}, {'r', uart_lsr, 0x61}, {'r', uart_rbr, 'a'},
      {'r', uart_lsr, 0x60},  // 'b' comes one character after 'a', not at once
      {'t', 0, 1041}, {'r', uart_lsr, 0x61}, {'r', uart_rbr, 'b'}, {'t', 0, 3000}, {'r', uart_rbr, 'c'},
      {'r', uart_lsr, 0x60},
      {'r', uart_rbr, 'c'}}},  // an empty holding register reads its last character again
    {"loopback",
     uart_kind::u16450,
     {{'w', uart_mcr, 0x03}, {'c', 0, 3}, {'w', uart_mcr, 0x1F},
      {'c', 0, 0},  // the wire sees DTR and RTS low meanwhile
      {'r', uart_msr, 0xF0}, {'w', uart_thr, 'Z'}, {'t', 0, 1042}, {'n', 0, 0}, {'r', uart_lsr, 0x61},
      {'r', uart_rbr, 'Z'}, {'w', uart_thr, '1'}, {'w', uart_thr, '2'}, {'t', 0, 3200},
      {'r', uart_lsr, 0x63},  // '2' overran '1'
      {'r', uart_rbr, '2'}, {'w', uart_lcr, 0x43}, {'c', 0, 0},  // no break on the wire either
      {'w', uart_mcr, 0x10}, {'r', uart_msr, 0x0F}, {'w', uart_mcr, 0x03}, {'c', 0, 7},
      {'r', uart_msr, 0xBB},  // the wire's lines again: CTS, DSR, DCD rose
      {'w', uart_lcr, 0x03}, {'c', 0, 3}, {'w', uart_thr, 'y'}, {'t', 0, 5000}, {'n', 0, 1}}},
    {"OUT2 gates the IRQ line; loopback cuts it",
     uart_kind::u16450,
     {{'w', uart_ier, 0x02}, {'i', 0, 0}, {'w', uart_mcr, 0x08}, {'i', 0, 1}, {'r', uart_iir, 0x02},
      {'i', 0, 0}, {'w', uart_ier, 0x02}, {'i', 0, 1}, {'w', uart_mcr, 0x18}, {'i', 0, 0},
      {'w', uart_mcr, 0x08}, {'i', 0, 1}, {'w', uart_mcr, 0x00}, {'i', 0, 0}}},
};

void PrintTo(const scenario& s, std::ostream* os) { *os << s.name; }

class uart_scenario : public uart_test, public ::testing::WithParamInterface<scenario> {};

TEST_P(uart_scenario, registers_follow_the_script) {
  const scenario& sc = GetParam();
  make(sc.kind);
  program(12, 0x03);
  in(uart_lsr);
  in(uart_msr);
  int64_t start = now_us();
  for (size_t k = 0; k < sc.steps.size(); ++k) {
    const step& s = sc.steps[k];
    SCOPED_TRACE("step " + std::to_string(k) + " '" + s.op + "'");
    switch (s.op) {
      case 'w': out(s.reg, uint8_t(s.value)); break;
      case 'r': EXPECT_EQ(int(in(s.reg)), s.value) << "register " << s.reg; break;
      case 'q': arrive(uint8_t(s.value), uint8_t(s.reg)); break;
      case 'm': set_lines(uint8_t(s.value)); break;
      case 't': run_to(start + s.value); break;
      case 'i': EXPECT_EQ(int(u->irq_line()), s.value); break;
      case 'c': EXPECT_EQ(int(peer->dtr) | int(peer->rts) << 1 | int(peer->brk) << 2, s.value); break;
      case 'n': EXPECT_EQ(int(peer->sent_bytes.size()), s.value); break;
      default: FAIL() << "unknown step";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(uart, uart_scenario, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<scenario>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ---- kinds ----------------------------------------------------------------------------------

TEST_F(uart_test, reset_values_scratch_and_fifo_detection_by_kind) {
  struct kind_case {
    uart_kind kind;
    uint8_t iir_after_c7;  // a driver's FIFO test: both bits 7 and 6 only on a 16550A
    uint8_t scratch;
  };
  const kind_case cases[] = {
      {uart_kind::u8250, 0x01, 0xFF},
      {uart_kind::u16450, 0x01, 0x5A},
      {uart_kind::u16550, 0xC1, 0x5A},
  };
  uint16_t base = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    make(c.kind, base);
    base += 8;
    EXPECT_EQ(in(uart_ier), 0x00);
    EXPECT_EQ(in(uart_iir), 0x01);
    EXPECT_EQ(in(uart_lcr), 0x00);
    EXPECT_EQ(in(uart_mcr), 0x00);
    EXPECT_EQ(in(uart_lsr), 0x60);
    EXPECT_EQ(in(uart_msr), 0xB0);  // CTS, DSR, DCD of the peer, no deltas
    out(uart_scr, 0x5A);
    EXPECT_EQ(in(uart_scr), c.scratch);
    out(uart_fcr, 0xC7);
    EXPECT_EQ(in(uart_iir), c.iir_after_c7);
    out(uart_fcr, 0x00);
    EXPECT_EQ(in(uart_iir), 0x01);
    EXPECT_EQ(u->registers().fcr, 0x00);
  }
}

TEST_F(uart_test, receive_trigger_levels) {
  struct level_case {
    uint8_t fcr;
    int level;
  };
  for (auto c : {level_case{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}}) {
    SCOPED_TRACE(c.level);
    make(uart_kind::u16550, uint16_t(0x100 + 8 * c.level));
    out(uart_fcr, c.fcr);
    out(uart_ier, uart_ier_rdi);
    for (int k = 0; k < c.level - 1; ++k) arrive('a');
    EXPECT_EQ(in(uart_iir), 0xC1);
    arrive('b');
    EXPECT_EQ(in(uart_iir), 0xC4);
    in(uart_rbr);
    EXPECT_EQ(in(uart_iir), 0xC1) << "below the level again";
  }
}

// ---- pacing ---------------------------------------------------------------------------------

TEST_F(uart_test, a_character_takes_its_frame_at_the_programmed_speed) {
  struct pace_case {
    uint16_t divisor;
    uint8_t lcr;
    int64_t first_us;  // when the stop bit of a byte written to an idle transmitter ends
  };
  const pace_case cases[] = {
      {24, 0x03, 2084},      // 4800 8N1: 10 bits, 1/480 s
      {12, 0x1E, 1146},      // 9600 7E2: 11 bits
      {1, 0x04, 66},         // 115200 5 data bits, 1.5 stop bits: 7.5 bits
      {0, 0x03, 5688889},    // divisor 0 counts as 65536
  };
  uint16_t base = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    make(uart_kind::u16550, base);
    base += 8;
    program(c.divisor, c.lcr);
    int64_t t0 = now_us();
    out(uart_thr, 'K');
    run_until([&] { return !peer->sent_bytes.empty(); }, 10000);
    ASSERT_EQ(peer->sent_bytes.size(), 1u);
    EXPECT_EQ(peer->sent_bytes[0].at_us - t0, c.first_us);
    EXPECT_EQ(now_us() - t0, c.first_us) << "the machine wakes exactly for it";
  }
}

TEST_F(uart_test, a_sixteen_byte_burst_takes_sixteen_character_times) {
  make(uart_kind::u16550);
  program(24, 0x03);
  out(uart_fcr, 0x07);
  int64_t t0 = now_us();
  const std::string text = "0123456789ABCDEF";
  for (char ch : text) out(uart_thr, uint8_t(ch));
  EXPECT_EQ(u->tx_fifo_level(), 15);
  run_until([&] { return peer->sent_bytes.size() == text.size(); });
  EXPECT_EQ(peer->sent_text(), text);
  for (size_t k = 0; k < text.size(); ++k)
    EXPECT_EQ(peer->sent_bytes[k].at_us - t0, int64_t((k + 1) * 1000000 + 479) / 480) << k;
  EXPECT_EQ(in(uart_lsr), 0x60);
}

TEST_F(uart_test, without_fifo_a_second_write_overwrites_the_holding_register) {
  make(uart_kind::u8250);
  program(12, 0x03);
  for (char ch : std::string("abc")) out(uart_thr, uint8_t(ch));
  run_for_ms(10);
  EXPECT_EQ(peer->sent_text(), "ac");
}

TEST_F(uart_test, seven_bit_words_carry_seven_bits_each_way) {
  make(uart_kind::u16450);
  program(12, 0x1A);  // 7E1
  out(uart_thr, 0xE1);
  queue(0xE1);
  run_for_ms(5);
  ASSERT_EQ(peer->sent_bytes.size(), 1u);
  EXPECT_EQ(peer->sent_bytes[0].ch, 0x61);
  EXPECT_EQ(in(uart_rbr), 0x61);
}

// ---- format ---------------------------------------------------------------------------------

TEST_F(uart_test, format_from_divisor_and_line_control) {
  struct format_case {
    uint16_t divisor;
    uint8_t lcr;
    line_format expected;
  };
  const format_case cases[] = {
      {24, 0x03, {4800, 8, 'N', 1}},  {12, 0x0A, {9600, 7, 'O', 1}},
      {12, 0x1A, {9600, 7, 'E', 1}},  {3, 0x2A, {38400, 7, 'M', 1}},
      {3, 0x3A, {38400, 7, 'S', 1}},  {384, 0x07, {300, 8, 'N', 2}},
      {1047, 0x00, {110, 5, 'N', 1}}, {2, 0x04, {57600, 5, 'N', 2}},
      {1, 0x03, {115200, 8, 'N', 1}}, {0, 0x03, {1, 8, 'N', 1}},
  };
  make(uart_kind::u16550);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    program(c.divisor, c.lcr);
    EXPECT_EQ(u->format(), c.expected);
    EXPECT_EQ(peer->format, c.expected);
  }
}

TEST_F(uart_test, the_wire_hears_one_format_per_closed_latch_change) {
  make(uart_kind::u16550);
  auto& formats = probes.back().formats;
  out(uart_lcr, 0x03);
  EXPECT_TRUE(formats.empty()) << "no speed before the divisor is programmed";
  EXPECT_EQ(u->format().baud, 0u);

  program(24, 0x03);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats.back(), (line_format{4800, 8, 'N', 1}));

  out(uart_lcr, 0x03);  // the same again
  program(24, 0x03);
  EXPECT_EQ(formats.size(), 1u);

  // 4800 -> 300: divisor 0x0018 -> 0x0180, low byte first; 0x0080 never reaches the wire.
  program(384, 0x03);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats.back().baud, 300u);

  out(uart_lcr, 0x1A);
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats.back(), (line_format{300, 7, 'E', 1}));
  out(uart_lcr, 0x5A);  // break only
  EXPECT_EQ(formats.size(), 3u);
  EXPECT_TRUE(peer->brk);
}

// ---- reception from the wire ----------------------------------------------------------------

// A peer faster than the line (a host pty writing flat out) is taken one character time
// apart; what finds the FIFO full waits in the wire instead of overrunning it.
TEST_F(uart_test, a_fast_peer_is_taken_at_the_line_pace_and_waits_in_the_wire) {
  make(uart_kind::u16550);
  program(12, 0x03);  // 9600 8N1: 1041.67 us a character
  out(uart_fcr, 0x07);
  std::string sent;
  for (int k = 0; k < 40; ++k) sent += char('A' + k);
  int64_t t0 = now_us();
  test::queue_bytes(*peer, t0, sent);
  safe_point();
  EXPECT_EQ(u->rx_fifo_level(), 1) << "the first at once";
  const int64_t fifteenth = t0 + 15 * u->char_time_ns() / 1000;
  run_to(fifteenth - 1);
  EXPECT_EQ(u->rx_fifo_level(), 15);
  run_to(fifteenth);
  EXPECT_EQ(u->rx_fifo_level(), 16);
  run_to(t0 + 40000);
  EXPECT_EQ(u->rx_fifo_level(), 16);
  EXPECT_EQ(peer->incoming.size(), 24u);
  EXPECT_EQ(in(uart_lsr) & uart_lsr_errors, 0);
  std::string got;
  while (got.size() < sent.size() && now_us() < t0 + 100000) {
    while (in(uart_lsr) & uart_lsr_dr) got += char(in(uart_rbr));
    idle();
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(in(uart_lsr) & uart_lsr_errors, 0);
  EXPECT_GE(now_us() - t0, 40000 + 23 * 1041) << "the last 24 came at the line's pace";
}

// A host wire's descriptor is watched until poll finds it readable, FIFO room or not; then the
// wire is asked at the line's pace until it has nothing more, and watched again.
TEST_F(uart_test, a_host_wire_is_asked_only_after_poll_and_until_it_runs_dry) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  make(uart_kind::u8250);
  probes.back().fd = pipe_fds[0];
  program(12, 0x03);
  EXPECT_TRUE(watched(pipe_fds[0]));
  EXPECT_EQ(ask().latest_us, no_event) << "nothing to wake for but the descriptor";
  ASSERT_EQ(write(pipe_fds[1], "ab", 2), 2);
  // The probe gives what the test queues, once the descriptor has been found readable.
  int64_t t = now_us();
  peer->incoming.push_back({t, rx_char{'a', 0}});
  peer->incoming.push_back({t, rx_char{'b', 0}});
  peer->incoming.push_back({no_event, rx_char{'c', 0}});  // not there yet: a later read gives it
  idle();  // poll: readable
  EXPECT_TRUE(ask().waits.empty()) << "known readable: no need to poll it again";
  EXPECT_EQ(probes.back().reads, 1);
  EXPECT_EQ(in(uart_rbr), 'a');
  EXPECT_EQ(now_us(), t);
  EXPECT_EQ(ask().earliest_us, t + 1041) << "the next no sooner than one character later";
  run_to(t + 1041);
  EXPECT_EQ(in(uart_rbr), 'b');
  run_to(t + 2084);
  EXPECT_TRUE(watched(pipe_fds[0])) << "dry: watched again";
  EXPECT_EQ(peer->incoming.size(), 1u);
  EXPECT_EQ(probes.back().reads, 1) << "the descriptor was drained by the one read";
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// A 16550 at 9600 8N1 on a host wire whose descriptor is a pipe, with modem lines that cannot
// change.
class host_wire_test : public uart_test {
 protected:
  void SetUp() override {
    uart_test::SetUp();
    ASSERT_EQ(pipe(pipe_fds), 0);
    make(uart_kind::u16550);
    probes.back().fd = pipe_fds[0];
    probes.back().lines_fixed = true;
    program(12, 0x03);
  }
  void TearDown() override {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    uart_test::TearDown();
  }
  int pipe_fds[2] = {-1, -1};
};

// A host wire's buffered characters are taken at the line's pace whenever the machine comes
// back; with received-data interrupts on, it is needed back only at the trigger level, at the
// last buffered character, and for the time-out after it. A modem line that cannot change
// needs no schedule of its own.
TEST_F(host_wire_test, a_host_wire_brings_the_machine_back_only_for_what_the_program_can_see) {
  out(uart_fcr, 0xC7);  // trigger level 14
  out(uart_ier, uart_ier_rdi | uart_ier_msi);
  in(uart_msr);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  int64_t t = now_us();
  const int64_t ct = u->char_time_ns();
  // The k-th after the first, within the microsecond the pace is counted in.
  auto at_char = [&](int k) { return (t * 1000 + k * ct + 999) / 1000; };
  test::queue_bytes(*peer, t, std::string(20, 'r'));
  idle();  // poll: readable, the first taken at once
  ASSERT_EQ(now_us(), t);
  EXPECT_EQ(u->rx_fifo_level(), 1);
  EXPECT_NEAR(ask().earliest_us, at_char(13), 1) << "the fourteenth raises the interrupt";
  EXPECT_NEAR(ask().latest_us, at_char(23), 1) << "an idle machine is back for the time-out after the last";
  run_to(at_char(5));
  EXPECT_EQ(u->rx_fifo_level(), 6) << "a port access in between sees the line's pace";
  run_to(at_char(13));
  EXPECT_EQ(u->rx_fifo_level(), 14);
  EXPECT_EQ(u->registers().iir, 0xC4);
  for (int k = 0; k < 14; ++k) in(uart_rbr);
  EXPECT_NEAR(ask().earliest_us, at_char(19), 1) << "the last of the buffered ones";
  run_to(at_char(19));
  EXPECT_EQ(u->rx_fifo_level(), 6);
  EXPECT_TRUE(watched(pipe_fds[0])) << "all taken: the descriptor is watched again";
  EXPECT_NEAR(ask().earliest_us, at_char(23), 1) << "the time-out, four characters after the last";
  run_to(at_char(23));
  EXPECT_EQ(u->registers().iir, 0xCC);
}

// A buffer that runs dry before the machine is back has its descriptor looked at before the
// wait, so a line that keeps coming is read without a wake-up for its last character; the wait
// itself never watches it while characters are buffered (every piece the kernel gets would end
// it). A hang-up found in such a look waits until the buffered characters have been taken.
TEST_F(host_wire_test, a_host_wire_about_to_run_dry_is_looked_at_and_a_hang_up_waits_for_its_characters) {
  out(uart_fcr, 0xC7);
  out(uart_ier, uart_ier_rdi);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  const int64_t t = now_us(), ct = u->char_time_ns();
  auto at_char = [&](int k) { return (t * 1000 + k * ct + 999) / 1000; };
  test::queue_bytes(*peer, t, std::string(20, 'r'));
  idle();
  ASSERT_EQ(probes.back().reads, 1);
  auto watched = [&] { return !ask().waits.empty(); };
  EXPECT_FALSE(watched());
  EXPECT_FALSE(looked_at_before(at_char(18))) << "a wait that ends before the last character";
  EXPECT_TRUE(looked_at_before(at_char(19))) << "a wait that reaches it";
  run_to(at_char(13));
  for (int k = 0; k < 14; ++k) in(uart_rbr);
  run_to(at_char(19) - 200);
  const int64_t last = ask().earliest_us;
  EXPECT_NEAR(last, at_char(19), 1) << "the last buffered character";
  EXPECT_TRUE(looked_at_before(last));
  EXPECT_FALSE(watched());

  ASSERT_EQ(write(pipe_fds[1], "y", 1), 1);
  const pc::watched more{pc::waitable{pipe_fds[0]}, true, false};
  u->waitables_ready({&more, 1}, now_us());
  EXPECT_EQ(probes.back().reads, 2) << "what came meanwhile is read behind the buffer";
  const pc::watched hung{pc::waitable{pipe_fds[0]}, false, true};
  u->waitables_ready({&hung, 1}, now_us());
  EXPECT_EQ(probes.back().reads, 2) << "a hang-up is not taken while characters are buffered";
  EXPECT_FALSE(looked_at_before(last));
  run_to(last);
  EXPECT_EQ(u->rx_fifo_level(), 6) << "the buffered characters all came";
  EXPECT_TRUE(watched()) << "dry: watched again, and the hang-up is found then";
}

// On the real clock a safe point can come late; what fell due meanwhile happens in time order.
TEST_F(uart_test, a_late_advance_takes_due_events_in_time_order) {
  make(uart_kind::u16550);
  program(12, 0x03);
  out(uart_fcr, 0xC7);
  out(uart_ier, uart_ier_rdi);
  int64_t t0 = now_us();
  test::queue_bytes(*peer, t0, "a");
  test::queue_bytes(*peer, t0 + 3000, "b");  // before the time-out of 'a' at t0 + 4167
  u->advance(t0 + 5000);
  EXPECT_EQ(u->rx_fifo_level(), 2);
  EXPECT_EQ(u->registers().iir, 0xC1) << "'b' started the count again at t0 + 3000";
  u->advance(t0 + 7167);
  EXPECT_EQ(u->registers().iir, 0xCC);
}

// ---- modem lines --------------------------------------------------------------------------

// On a USB adapter every query of the lines is a control transfer: the wire is asked at most
// every 10 ms, and only while the program can see the answer, however busy the program is.
TEST_F(uart_test, the_modem_lines_are_asked_for_on_a_schedule) {
  struct rate_case {
    const char* what;
    uint16_t reg;        // what the program reads in a busy loop
    uint8_t ier;
    int min_queries, max_queries;  // in one second
  };
  const rate_case cases[] = {
      {"receiving, LSR and RBR only", uart_lsr, uart_ier_rdi, 0, 0},
      {"MSR read in a loop", uart_msr, 0, 90, 101},  // a read finds the answer 10 ms old or less
      {"modem-status interrupts on, MSR never read", uart_lsr, uart_ier_msi, 99, 101},
  };
  uint16_t base = 0x100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make(uart_kind::u16550, base);
    base += 8;
    program(24, 0x03);
    out(uart_fcr, 0x07);
    out(uart_ier, c.ier);
    in(uart_msr);
    run_for_ms(20);
    test::queue_bytes(*peer, now_us(), std::string(480, 'r'), 2084);  // 4800 bit/s for a second
    int before = probes.back().modem_queries;
    int64_t t0 = now_us();
    while (now_us() < t0 + 1000000) {
      for (int k = 0; k < 20; ++k) in(c.reg);
      if (in(uart_lsr) & uart_lsr_dr) in(uart_rbr);
      idle();
    }
    int queries = probes.back().modem_queries - before;
    EXPECT_GE(queries, c.min_queries);
    EXPECT_LE(queries, c.max_queries);
  }
}

TEST_F(uart_test, a_modem_line_change_is_seen_within_10_ms) {
  for (uint8_t ier : {uint8_t(0), uart_ier_msi}) {
    SCOPED_TRACE(int(ier));
    make(uart_kind::u16450, uint16_t(0x100 + ier * 8));
    out(uart_ier, ier);
    out(uart_mcr, uart_mcr_out2);
    in(uart_msr);
    run_for_ms(7);
    set_lines_now(uart_msr_cts | uart_msr_dsr);  // DCD drops
    int64_t t0 = now_us();
    // With interrupts on the IIR tells; without, the program's MSR reads do.
    auto seen = [&] { return ier ? u->irq_line() : (in(uart_msr) & uart_msr_ddcd) != 0; };
    while (!seen() && now_us() < t0 + 50000) idle();
    EXPECT_LE(now_us() - t0, 10000);
    if (ier) {
      EXPECT_EQ(in(uart_iir), uart_iir_msi);
    }
  }
}

}  // namespace
