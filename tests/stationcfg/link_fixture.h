// SPDX-License-Identifier: GPL-2.0-or-later
// Machine tests of the station link and the connection: the console's machine with stations on
// its COM ports, a wire that keeps what the UART sent, and a film of the screen that shows
// every window with the time it was up.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios.h"
#include "pc/cp866.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/power.h"
#include "pc/uart.h"
#include "serial/com_io.h"
#include "serial/port.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/state.h"
#include "stationsim/sim_wire.h"
#include "tests/stationcfg/console_fixture.h"
#include "tests/support/machine_fixture.h"
#include "winkit/winkit.h"

namespace test {

constexpr int64_t us_per_ms = 1000;

// The standard resources of COM1..COM4.
struct com_port {
  uint16_t base;
  int irq;
  uint8_t int_no;
};
constexpr com_port com_ports[4] = {{0x3F8, 4, 0x0C}, {0x2F8, 3, 0x0B}, {0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}};

// What the UART sent, with the times, and the DTR line as the wire last saw it.
struct wire_log {
  std::vector<scripted_wire::sent> sent;
  bool dtr = false;
  std::string text() const {
    std::string s;
    for (auto& b : sent) s += char(b.ch);
    return s;
  }
};

// Passes everything to another wire and keeps what the UART sent.
class recording_wire : public pc::forwarding_wire {
 public:
  recording_wire(std::unique_ptr<pc::wire> inner, std::shared_ptr<wire_log> log)
      : forwarding_wire(std::move(inner)), log_(std::move(log)) {}
  void set(const pc::line_setting& setting) override {
    if (const auto* control = std::get_if<pc::line_control>(&setting)) log_->dtr = control->dtr;
    forwarding_wire::set(setting);
  }
  void transmit(uint8_t ch, int64_t now_us) override {
    log_->sent.push_back({ch, now_us});
    forwarding_wire::transmit(ch, now_us);
  }

 private:
  std::shared_ptr<wire_log> log_;
};

// Looks at the screen at every safe point and keeps each picture that differs from the last,
// with the machine time it was first seen.
class screen_film : public pc::device {
 public:
  struct frame {
    int64_t at_us;
    std::vector<pc::cell> cells;
    std::string text(int row, int col, int count) const {
      std::string s;
      for (int i = 0; i < count; ++i) s += char(cells[size_t(row * pc::screen_cols + col + i)].ch);
      return s;
    }
    uint8_t attr(int row, int col) const { return cells[size_t(row * pc::screen_cols + col)].attr; }
  };
  // A time during which a text stood at a place: from its first frame to the next frame
  // without it (still_shown when it stands there to the end).
  struct span {
    int64_t from_us, to_us;
    int64_t ms() const { return (to_us - from_us) / us_per_ms; }
  };
  static constexpr int64_t still_shown = INT64_MAX;

  screen_film() {
    pc::observe_safe_points([this](int64_t now_us) { look(now_us); });
  }
  void look(int64_t now_us) {
    const pc::cell* screen = pc::video_memory();
    const size_t n = size_t(pc::screen_rows * pc::screen_cols);
    if (!frames.empty() && std::memcmp(frames.back().cells.data(), screen, n * sizeof(pc::cell)) == 0) return;
    frames.push_back({now_us, std::vector<pc::cell>(screen, screen + n)});
  }

  std::vector<span> shown(int row, int col, std::string_view text) const {
    std::vector<span> out;
    bool on = false;
    for (const frame& f : frames) {
      bool here = f.text(row, col, int(text.size())) == text;
      if (here && !on) out.push_back({f.at_us, still_shown});
      if (!here && on) out.back().to_us = f.at_us;
      on = here;
    }
    return out;
  }
  const frame* first_showing(int row, int col, std::string_view text) const {
    for (const frame& f : frames)
      if (f.text(row, col, int(text.size())) == text) return &f;
    return nullptr;
  }

  std::vector<frame> frames;
};

// The console's machine: headless, on the virtual clock, the window kit started, the serial
// driver and the connection flags as at program start, and no COM port listed in the BIOS
// until a test puts something on it.
class link_test : public machine_test {
 protected:
  void SetUp() override {
    reset_driver_state();
    drop_saved_screen();
    machine_test::SetUp();
    console_state();
  }
  void TearDown() override {
    reset_driver_state();
    drop_saved_screen();
    machine_test::TearDown();
  }

  // Power the machine on afresh within a test, everything as at program start.
  void restart() {
    reset_driver_state();
    for (auto& u : uarts) u = nullptr;
    pc::power_on(virtual_machine());
    pc::set_exit_handler([](int code) { throw pc::program_exit{code}; });
    console_state();
  }

  static void console_state() {
    stationcfg::link_up = 0;
    stationcfg::unlocked = 0;
    stationcfg::com_number = 0;
    stationcfg::delay_unit = 60;
    stationcfg::line_speed = 4800;
    for (int i = 0; i < 4; ++i) pc::set_bda_word(uint16_t(pc::bda_com_base + 2 * i), 0);
    winkit::init_screen();
  }

  // A UART at the port's standard base with the wire, listed in the BIOS as boot lists it.
  pc::uart& attach(int com, std::unique_ptr<pc::wire> wire) {
    const com_port& p = com_ports[com - 1];
    pc::set_bda_word(uint16_t(pc::bda_com_base + 2 * (com - 1)), p.base);
    uarts[com - 1] = &pc::attach_uart(p.base, p.irq, pc::uart_kind::u16550, std::move(wire));
    return *uarts[com - 1];
  }
  // The simulated station with options as COMn=sim:OPTIONS gives them, recorded.
  std::shared_ptr<wire_log> attach_station(int com, const std::string& options = "") {
    std::string error;
    auto sim = stationsim::make_wire(options, error);
    EXPECT_NE(sim, nullptr) << error;
    auto log = std::make_shared<wire_log>();
    attach(com, std::make_unique<recording_wire>(std::move(sim), log));
    return log;
  }
  // A scripted peer; it answers nothing until the test tells it what to do.
  std::shared_ptr<scripted_wire::shared> attach_scripted(int com) {
    auto s = std::make_shared<scripted_wire::shared>();
    attach(com, std::make_unique<scripted_wire>(s));
    return s;
  }
  // Opens the line as the connection does.
  static void open_line(int com) {
    select_port(int16_t(com));
    ASSERT_EQ(install_com(), 1);
    open_com(stationcfg::line_speed, 'D', 'N', 1, 'D');
    raise_dtr();
  }
  // The UART of each COM port a test attached.
  pc::uart* uarts[4] = {};

  static screen_film& film() { return pc::attach_device(std::make_unique<screen_film>()); }
  // The title and parameter windows as the shell opens them, the title window active.
  static void open_console_windows() {
    stationcfg::title_window = winkit::open_window({0, 0, 2, 79}, winkit::border::single, 0x13, 0x13);
    stationcfg::param_window = winkit::open_window({3, 0, 24, 79}, winkit::border::single, 0x1B, 0x1B);
    winkit::activate_window(stationcfg::title_window);
  }
};

// A vector that no driver put there, to see it come back.
inline void previous_handler() {}

// A window's frame in a picture: its border characters in attr, its interior's first cell in
// attr, and the shadow (attribute 7) right of it and below it.
inline void expect_window(const screen_film::frame& f, const winkit::rect& r, bool double_line, uint8_t attr,
                          const std::string& what) {
  SCOPED_TRACE(what);
  const auto glyphs = double_line ? pc::cp866("╔═╗║║╚═╝") : pc::cp866("┌─┐││└─┘");
  auto g = [&](int i) { return std::string(1, glyphs[size_t(i)]); };
  EXPECT_EQ(f.text(r.top, r.left, 1), g(0));
  EXPECT_EQ(f.text(r.top, r.right, 1), g(2));
  EXPECT_EQ(f.text(r.bottom, r.left, 1), g(5));
  EXPECT_EQ(f.text(r.bottom, r.right, 1), g(7));
  for (int c = r.left + 1; c < r.right; ++c) {
    EXPECT_EQ(f.text(r.top, c, 1), g(1)) << "top at " << c;
    EXPECT_EQ(f.text(r.bottom, c, 1), g(6)) << "bottom at " << c;
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    EXPECT_EQ(f.text(row, r.left, 1), g(3)) << "left at " << row;
    EXPECT_EQ(f.text(row, r.right, 1), g(4)) << "right at " << row;
  }
  for (int c = r.left; c <= r.right; ++c) EXPECT_EQ(f.attr(r.top, c), attr);
  EXPECT_EQ(f.attr(r.top + 1, r.left + 1), attr);
  for (int row = r.top + 1; row <= r.bottom + 1; ++row) {
    EXPECT_EQ(f.attr(row, r.right + 1), 0x07) << "shadow at " << row;
    EXPECT_EQ(f.attr(row, r.right + 2), 0x07) << "shadow at " << row;
  }
  for (int c = r.left + 2; c <= r.right + 2; ++c) EXPECT_EQ(f.attr(r.bottom + 1, c), 0x07) << "shadow at " << c;
}

// The connection's machine: the console's two windows, the parameter table empty, and a
// recognisable vector on both serial IRQs.
class connection_test : public link_test {
 protected:
  void SetUp() override {
    link_test::SetUp();
    prepare();
  }
  void prepare() {
    stationcfg::clear_params();
    open_console_windows();
    pc::dos_set_vector(0x0B, previous_handler);
    pc::dos_set_vector(0x0C, previous_handler);
  }
  void fresh() {
    restart();
    prepare();
  }
  // Runs the search and takes the film's last picture after it.
  static void search() {
    stationcfg::find_station();
    pc::safe_point();
  }
  // The port's UART silent and the vector put back.
  static bool released(const pc::uart& u, int com) {
    auto r = u.registers();
    return r.mcr == 0 && r.ier == 0 && pc::dos_get_vector(com_ports[com - 1].int_no) == previous_handler;
  }
  // Nothing sent and the UART never programmed.
  static bool untouched(const pc::uart& u, const scripted_wire::shared& peer) {
    auto r = u.registers();
    return peer.sent_bytes.empty() && r.mcr == 0 && r.ier == 0 && u.format().baud == 0;
  }
};

// Where the connection's texts stand: window row 1 of each window is screen row 12.
namespace at {
constexpr int text_row = 12;
constexpr int searching_col = 31, working_col = 32, not_found_col = 29, lost_col = 29;
constexpr int probe_col = 36;  // the label; the number follows at column 52
constexpr int attempt_row = 13, attempt_col = 28;
constexpr int no_answer_col = 33;
constexpr int model_row = 5, model_col = 28;  // the value of "Модель" in the parameter window
}  // namespace at

inline std::string attempt_text(int n) {
  return cp(pc::cp866("Попытка ")) + std::to_string(n) + cp(pc::cp866(" из 5, Esc - прервать"));
}
inline const std::string no_answer_text = cp(pc::cp866("Станция НЕ отвечает "));

}  // namespace test
