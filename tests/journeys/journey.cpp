#include "tests/journeys/journey.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/faults/programs.h"

namespace journeys {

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

std::string find_ser2net() {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/usr/local/sbin:/sbin";
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/ser2net";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A loopback port nobody listens on now.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// ---- station --------------------------------------------------------------------------------

station::station() : log_(dir_.file("station.log")), sim_({"--log", log_}) {}

std::vector<std::string> station::lines() const {
  std::ifstream in(log_);
  std::vector<std::string> out;
  // "2024-01-31 12:00:00.123 ATZ1     ": the date, the time, then the line.
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    out.push_back(second == std::string::npos ? line : line.substr(second + 1));
  }
  return out;
}

int station::count(const std::string& line) const {
  int n = 0;
  for (const auto& l : lines()) n += l == line;
  return n;
}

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

session::session(const test::pty_process::options& how, std::vector<std::string> watched)
    : pty_(std::make_unique<test::pty_process>(how)), watched_(std::move(watched)) {}

bool session::showing(const std::string& text) const { return pty_->screen_dump().find(text) != std::string::npos; }

void session::note_notices() {
  for (const auto& text : watched_)
    if (showing(text)) seen_.insert(text);
}

::testing::AssertionResult session::wait(const std::string& what, const std::function<bool()>& done, int timeout_ms) {
  test::deadline limit(timeout_ms);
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

console::console(const std::string& com1)
    : session(faults::in_pty("stationcfg", com1), {std::begin(notice_texts), std::end(notice_texts)}) {}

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
  test::deadline limit(timeout_ms);
  // Done when neither the progress window nor a notice shows, and none follows within a
  // moment (a failure notice opens as the progress window closes).
  for (bool settled = false; !settled;) {
    if (auto r = wait(what + ": the progress window and its notices close", [&] { return !busy(); },
                      limit.left_ms());
        !r)
      return r;
    settled = true;
    for (test::deadline settle(300); !settle.passed() && settled;) {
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
  keys(faults::key_alt_x);
  if (!wait_text("Хотите окончить работу ?")) return -1;
  keys("\r");
  // With a station connected the leave first resets it (one command line and its reply).
  return pty_->wait_exit(60000);
}

// ---- screen cells ---------------------------------------------------------------------------

std::string cells(const test::pty_process& p, int row, int col, int count) {
  std::vector<std::string> all = split_cells(p.row_text(row));
  std::string out;
  for (int c = col; c < col + count && c < int(all.size()); ++c) out += all[size_t(c)];
  return out;
}

int row_starting_with(const test::pty_process& p, const std::string& prefix) {
  for (int row = 0; row < 25; ++row)
    if (p.row_text(row).rfind(prefix, 0) == 0) return row;
  return -1;
}

// ---- ser2net --------------------------------------------------------------------------------

ser2net::ser2net(const std::string& device, accepter kind) {
  std::string program = find_ser2net();
  if (program.empty()) {
    problem_ = "ser2net is not installed: it is Debian's package ser2net (make deps installs it)";
    return;
  }
  int port = free_loopback_port();
  if (port == 0) {
    problem_ = "no free loopback port";
    return;
  }
  // The device at the station's speed, modem lines ignored; no banner.
  std::string config = dir_.file("ser2net.yaml");
  {
    std::ofstream out(config);
    out << "%YAML 1.1\n---\n"
        << "connection: &station\n"
        << "  accepter: " << (kind == accepter::rfc2217 ? "telnet(rfc2217)," : "") << "tcp,127.0.0.1," << port << "\n"
        << "  connector: serialdev," << device << ",4800n81,local\n";
  }
  std::string log = dir_.file("ser2net.log"), pid_file = dir_.file("ser2net.pid");
  pid_ = fork();
  if (pid_ < 0) {
    problem_ = "fork failed";
    return;
  }
  if (pid_ == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    // In the foreground, without UUCP locks (the device is a pty of the test's own).
    execl(program.c_str(), "ser2net", "-n", "-u", "-P", pid_file.c_str(), "-c", config.c_str(), nullptr);
    _exit(127);
  }
  test::deadline limit(10000);
  while (!limit.passed()) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "ser2net ended at once: " + file_text(log);
      return;
    }
    if (accepts_connections(port)) {
      port_ = port;
      return;
    }
    poll(nullptr, 0, 20);
  }
  problem_ = "ser2net did not listen on port " + std::to_string(port) + " within 10 s: " + file_text(log);
}

ser2net::~ser2net() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  test::deadline limit(5000);
  while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (limit.passed()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
}

}  // namespace journeys
