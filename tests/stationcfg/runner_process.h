// Process tests of the menu commands: stationcfg in an 80x25 pty with COM1 on the pty of a
// stationsim program, driven by the keys a user types and watched on its screen. Everything
// runs in real time (the station link's waits are the real ones), so each wait has a generous
// deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/pty_process.h"

namespace test {

class console_on_station {
 public:
  console_on_station() {
    pty_process::options sim_opts;
    sim_opts.argv = {bin_path("stationsim"), "--pty"};
    sim_ = std::make_unique<pty_process>(sim_opts);
    if (!sim_->wait_for_text("/dev/")) return;
    std::string path = sim_->row_text(0);
    path = path.substr(0, path.find_last_not_of(' ') + 1);

    pty_process::options o;
    o.argv = {bin_path("stationcfg")};
    o.env = {{"TERM", "xterm-256color"}, {"COM1", path}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
    console_ = std::make_unique<pty_process>(o);
  }

  bool started() { return console_ && console_->wait_for_text("Канал 15"); }
  pty_process& screen() { return *console_; }
  void keys(const std::string& bytes) { console_->send(bytes); }

  // Waits until a row of the screen satisfies ok (the row as UTF-8 text).
  bool wait_for_row(int row, const std::function<bool(const std::string&)>& ok, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (ok(console_->row_text(row))) return true;
      if (std::chrono::steady_clock::now() >= deadline || console_->exited()) return false;
      console_->pump(50);
    }
  }
  // The value shown right of a label in the parameter window ("" when none).
  std::string value_after(int row, const std::string& label) {
    std::string text = console_->row_text(row);
    size_t at = text.find(label + " ");
    if (at == std::string::npos) return "";
    size_t from = text.find_first_not_of(' ', at + label.size());
    size_t to = text.find(' ', from);
    std::string value = text.substr(from, to - from);
    return value == "│" ? "" : value;
  }
  bool wait_for_value(int row, const std::string& label, const std::string& value, int timeout_ms) {
    return wait_for_row(row, [&](const std::string&) { return value_after(row, label) == value; }, timeout_ms);
  }

  // "Соединить" (the bar starts on "Соединение"): the station's report fills the window.
  bool connect() {
    keys("\r\r");
    return wait_for_value(model_row, "Модель", "RS-100", 120000);
  }
  // Right to "Команды", open it, "Ввести пароль", the password: the report says OPEN.
  bool enter_password(const std::string& password) {
    keys("\x1b[C\r\r");
    if (!console_->wait_for_text("Введите пароль", 10000)) return false;
    keys(password + "\r");
    return wait_for_value(password_row, "Пароль", "ОТКРЫТ", 60000);
  }
  // Opens "Команды" (the bar is on it after a command) and chooses an item by its letter.
  bool choose(const std::string& quick_letter, const std::string& prompt) {
    keys("\r");
    if (!console_->wait_for_text("Ввести пароль", 10000)) return false;
    keys(quick_letter);
    return console_->wait_for_text(prompt, 10000);
  }
  // The progress window has closed: the command has ended.
  bool wait_until_done(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    console_->pump(200);
    while (console_->screen_dump().find("Отрабатывается команда") != std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || console_->exited()) return false;
      console_->pump(100);
    }
    return true;
  }

  static constexpr int model_row = 5, aon_row = 8, tx_level_row = 15, password_row = 22;
  static constexpr int channel_row = 6;  // "Канал 0"; "Канал k" is k rows below

 private:
  std::unique_ptr<pty_process> sim_;
  std::unique_ptr<pty_process> console_;
};

}  // namespace test
