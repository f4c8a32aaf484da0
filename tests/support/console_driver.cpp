// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/console_driver.h"

#include <chrono>
#include <cstdio>

#include "tests/support/process_helpers.h"

namespace test {

namespace {

// Texts of the console's notices and failure windows: a journey notes each one it sees.
const char* const notice_texts[] = {
    "Станция НЕ отвечает",
    "Команда НЕ отработалась",
    "Выполните команду <Соединить>",
    "Выполните команду <Ввести пароль>",
    "Неверный пароль",
    "Станция УЖЕ распаролена",
    "COM Порт не найден",
    "Соединение прервано",
    "Неправильный номер ствола",
    "Неправильные параметры команды",
};

constexpr const char* progress_text = "Отрабатывается команда";
constexpr int pump_ms = 20;

// The parameter window's frame is at screen row 3, column 0: window cell (r, c) is screen cell
// (r + 4, c + 1). Left column: rows 0-17 on window rows 1-18, values at window column 27;
// right column: the current channel on window row 1, channel k on window row k + 2, values at
// window column 62.
constexpr int window_top = 4, window_left = 1;
constexpr int left_value_col = 27, right_value_col = 62;
constexpr int right_label_col = 42, frame_col = 79;

int screen_row_of(int row) {
  if (row < current_channel) return window_top + row + 1;
  if (row == current_channel) return window_top + 1;
  return window_top + (row - channel_0) + 2;
}

std::vector<std::string> split_cells(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    auto b = uint8_t(utf8[i]);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

std::string trim_right(std::string s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

// ---- parameter window -----------------------------------------------------------------------

report station_defaults() {
  report r;
  r[model] = "RS-100";
  r[connection] = "ПОИСК";
  r[mode] = "БАЗА";
  r[aon] = "ВЫКЛЮЧ";
  r[sender] = "ON";
  r[synth_receive] = "1450";
  r[synth_transmit] = "1620";
  r[freq_marker] = "2100";
  r[freq_release] = "425";
  r[freq_seize] = "1750";
  r[level_transmit] = "128";
  r[level_detect] = "64";
  r[gain] = "100";
  r[iv_number] = "12";
  r[serial_number] = "004217";
  r[lock_code] = "0000";
  r[access] = "ДОСТУПЕН";
  r[password] = "LOCKED";
  r[current_channel] = "100";
  const char* channels[] = {"92", "94", "96", "98", "100", "102", "104", "106"};
  for (int k = 0; k < 16; ++k) r[size_t(channel_0 + k)] = k < 8 ? channels[k] : "0";
  return r;
}

std::string param_label(int row) {
  static const char* const left[] = {
      "Модель", "Соединение", "Режим", "АОН", "Передатчик", "Синтезатор приемн", "Синтезатор передат",
      "Частота маркера", "Частота отбоя", "Частота занятия", "Уровень передачи", "Уровень обнаружен",
      "Усиление", "Номер ИВ", "Серийный номер", "Код защиты АбСт", "Доступ", "Пароль",
  };
  if (row < current_channel) return left[row];
  if (row == current_channel) return "Текущий канал";
  return "Канал " + std::to_string(row - channel_0);
}

// ---- session --------------------------------------------------------------------------------

session::session(const pty_process::options& how, std::vector<std::string> watched)
    : pty_(std::make_unique<pty_process>(how)), watched_(std::move(watched)) {}

bool session::showing(const std::string& text) const { return pty_->screen_dump().find(text) != std::string::npos; }

void session::note_notices() {
  for (const auto& text : watched_)
    if (showing(text)) seen_.insert(text);
}

::testing::AssertionResult session::wait(const std::string& what, const std::function<bool()>& done, int timeout_ms) {
  deadline limit(timeout_ms);
  for (;;) {
    note_notices();
    if (done()) return ::testing::AssertionSuccess();
    if (pty_->exited())
      return ::testing::AssertionFailure() << what << ": the program ended\n" << pty_->screen_dump();
    if (limit.passed())
      return ::testing::AssertionFailure() << what << ": not within " << timeout_ms << " ms\n" << pty_->screen_dump();
    pty_->pump(pump_ms);
  }
}

::testing::AssertionResult session::wait_text(const std::string& text, int timeout_ms) {
  return wait("\"" + text + "\" on the screen", [&] { return showing(text); }, timeout_ms);
}

std::set<std::string> session::notices() {
  std::set<std::string> out;
  out.swap(seen_);
  return out;
}

// ---- console --------------------------------------------------------------------------------

namespace {
pty_process::options console_in_pty(const std::string& com1, const std::map<std::string, std::string>& env) {
  pty_process::options how = with_line_before(program_in_pty("stationcfg", com1), before_line);
  for (const auto& [name, value] : env) how.env[name] = value;
  return how;
}
}  // namespace

console::console(const std::string& com1, const std::map<std::string, std::string>& env)
    : session(console_in_pty(com1, env), {std::begin(notice_texts), std::end(notice_texts)}) {}

std::string console::value(int row) const {
  bool left = row < current_channel;
  int col = window_left + (left ? left_value_col : right_value_col);
  // A left value runs up to the right column's labels, a right one up to the frame.
  int end = left ? window_left + right_label_col : frame_col;
  return trim_right(cells(*pty_, screen_row_of(row), col, end - col));
}

report console::values() const {
  report r;
  for (int row = 0; row < param_rows; ++row) r[size_t(row)] = value(row);
  return r;
}

::testing::AssertionResult console::shows(const report& expected) const {
  std::string diff;
  for (int row = 0; row < param_rows; ++row) {
    std::string got = value(row);
    if (got != expected[size_t(row)])
      diff += "\n  " + param_label(row) + ": \"" + got + "\" instead of \"" + expected[size_t(row)] + "\"";
  }
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the parameter window differs:" << diff << "\n" << pty_->screen_dump();
}

::testing::AssertionResult console::wait_value(int row, const std::string& expected, int timeout_ms) {
  return wait(param_label(row) + " showing \"" + expected + "\"", [&] { return value(row) == expected; },
              timeout_ms);
}

bool console::busy() const {
  if (showing(progress_text)) return true;
  for (const auto& text : watched_)
    if (showing(text)) return true;
  return false;
}

::testing::AssertionResult console::run(const std::string& what, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  if (auto r = wait(what + ": the progress window opens", [&] { return showing(progress_text); }, 15000); !r)
    return r;
  deadline limit(timeout_ms);
  // Done when neither the progress window nor a notice shows, and none follows within a
  // moment (a failure notice opens as the progress window closes).
  for (bool settled = false; !settled;) {
    if (auto r = wait(what + ": the progress window and its notices close", [&] { return !busy(); },
                      limit.left_ms());
        !r)
      return r;
    settled = true;
    for (deadline settle(300); !settle.passed() && settled;) {
      pty_->pump(pump_ms);
      note_notices();
      settled = !busy();
    }
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("  %s: %.1f s\n", what.c_str(), took.count());
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult console::command(const std::string& what, const std::string& menu_keys,
                                            const std::string& prompt, const std::string& typed, int timeout_ms) {
  keys(menu_keys);
  if (!prompt.empty()) {
    if (auto r = wait_text(prompt); !r) return r;
    keys(typed);
  }
  return run(what, timeout_ms);
}

::testing::AssertionResult console::connect() {
  keys(menu::connect);
  if (auto r = wait_text("Проверяется COM 1"); !r) return r;
  return run("connecting", connect_ms);
}

::testing::AssertionResult console::unlock(const std::string& password) {
  return command("the password " + password, menu::enter_password, "Введите пароль", password + "\r", list_ms);
}

int console::leave() {
  keys(key_alt_x);
  if (!wait_text("Хотите окончить работу ?")) return -1;
  keys("\r");
  // With a station connected the leave first resets it (one command line and its reply).
  return pty_->wait_exit(60000);
}

// ---- screen cells ---------------------------------------------------------------------------

std::string cells(const pty_process& p, int row, int col, int count) {
  std::vector<std::string> all = split_cells(p.row_text(row));
  std::string out;
  for (int c = col; c < col + count && c < int(all.size()); ++c) out += all[size_t(c)];
  return out;
}

int row_starting_with(const pty_process& p, const std::string& prefix) {
  for (int row = 0; row < 25; ++row)
    if (p.row_text(row).rfind(prefix, 0) == 0) return row;
  return -1;
}

}  // namespace test
