// SPDX-License-Identifier: GPL-2.0-or-later
// Machine tests of the command runner and the menu commands: the console started as the shell
// starts it (screen saved, Alt-X defined, the title and parameter windows, Esc off), a station
// on COM1 with the line opened as the connection opens it, keys typed on demand, and helpers
// to look at the lines that reached the station and the notices that were shown.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stationcfg/access_commands.h"
#include "stationcfg/command_runner.h"
#include "stationcfg/connection.h"
#include "stationcfg/handlers.h"
#include "stationcfg/params.h"
#include "stationcfg/shell.h"
#include "stationcfg/state.h"
#include "stationcfg/station_link.h"
#include "tests/stationcfg/link_fixture.h"
#include "tests/support/scripted_keys.h"

namespace test {

constexpr int station_com = 1;

// The lines of a text, each with what ends it: split after every CR.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    cur += c;
    if (c == '\r') {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Where print_centred puts a text on a window row of a double-bordered box, in screen terms.
struct screen_spot {
  int row, col;
};
inline screen_spot centred(const winkit::rect& box, int window_row, std::string_view text) {
  int interior = box.right - box.left - 1;
  return {box.top + 1 + window_row, box.left + 1 + interior / 2 - int(text.size()) / 2};
}

class command_test : public link_test {
 protected:
  void SetUp() override {
    drop_saved_screen();
    link_test::SetUp();
    console();
  }
  void TearDown() override {
    drop_saved_screen();
    link_test::TearDown();
  }
  // A fresh machine within a test, the console started again.
  void restart() {
    drop_saved_screen();
    link_test::restart();
    console();
  }
  static void console() {
    stationcfg::start_up();
    stationcfg::open_console_windows();
    std::memset(stationcfg::password_cmd, 0, sizeof stationcfg::password_cmd);
  }

  // The simulated station on COM1 (options as COMn=sim:OPTIONS), the line open, link_up set.
  std::shared_ptr<wire_log> connect_station(const std::string& options = "") {
    auto log = attach_station(station_com, options);
    open_line(station_com);
    stationcfg::link_up = 1;
    stationcfg::com_number = station_com;
    return log;
  }

  // A scripted station on COM1, the line open, link_up set: it echoes every byte 5 ms after it
  // and answers every line at its CR, 10 ms later, with answer(line) (line end included).
  using answer_fn = std::function<std::string(const std::string& line)>;
  std::shared_ptr<scripted_wire::shared> connect_scripted(answer_fn answer) {
    auto peer = attach_scripted(station_com);
    auto line = std::make_shared<std::string>();
    peer->on_transmit = [p = peer.get(), line, answer](uint8_t ch, int64_t t) {
      queue_bytes(*p, t + 5 * us_per_ms, std::string(1, char(ch)));
      *line += char(ch);
      if (ch != '\r') return;
      queue_bytes(*p, t + 10 * us_per_ms, answer(*line));
      line->clear();
    };
    open_line(station_com);
    stationcfg::link_up = 1;
    stationcfg::com_number = station_com;
    return peer;
  }
  // The answer of a station that takes everything: "Ok", and a small report to the report
  // request.
  static std::string answer_ok(const std::string& line) {
    if (line == stationcfg::cmd_report) return "\r\nAT\\S\r\nMODEL....:RS-7\r\n\r\nOk\r\n";
    return "\r\nOk\r\n";
  }

  // Keys typed as the user types them after seeing the screen: one by one, on demand.
  static void type(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) test::script_keys({k});
  }
  static void type(std::string_view text) {
    for (char c : text) test::script_keys({uint16_t(uint8_t(c))});
  }

  // Puts a text into a row of param_table, as a parse would.
  static void set_row(int row, std::string_view text) {
    std::memcpy(stationcfg::param_table[row], text.data(), text.size());
    stationcfg::param_table[row][text.size()] = '\0';
  }
};

// How long the notice with text centred on window row 1 of box stood, each time it was shown.
inline std::vector<int64_t> notice_ms(const screen_film& film, const winkit::rect& box, std::string_view text) {
  screen_spot at = centred(box, 1, text);
  std::vector<int64_t> out;
  for (const auto& s : film.shown(at.row, at.col, text)) out.push_back(s.ms());
  return out;
}

}  // namespace test
