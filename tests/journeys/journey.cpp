// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/journeys/journey.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "host/waitable_fd.h"

namespace journeys {

namespace {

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

// Stops a helper program the journey started: SIGTERM, then SIGKILL after 5 s.
void stop_program(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!test::ends_within(pid, 5000)) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts a helper program (path, then args) with its output in log and waits up to 10 s until
// ready() holds. Neither program says when it listens, so readiness is looked at again every
// 20 ms; its end wakes the wait at once. The pid, or -1 with problem saying why.
pid_t start_helper(const std::string& what, const std::string& path, const std::vector<std::string>& args,
                   const std::string& log, const std::function<bool()>& ready, std::string& problem) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    problem = "fork failed";
    return -1;
  }
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  test::deadline limit(10000);
  while (!ready()) {
    if (test::ends_within(pid, std::min(20, limit.left_ms()))) {
      waitpid(pid, nullptr, 0);
      problem = what + " ended at once: " + file_text(log);
      return -1;
    }
    if (limit.passed()) {
      problem = what + " did not listen within 10 s: " + file_text(log);
      stop_program(pid);
      return -1;
    }
  }
  return pid;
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

termios raw_at(speed_t speed) {
  termios t{};
  cfmakeraw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

// ---- ser2net --------------------------------------------------------------------------------

ser2net::ser2net(const std::string& device, accepter kind, const std::string& settings) {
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
  // The device at the settings given, modem lines ignored; no banner.
  std::string config = dir_.file("ser2net.yaml");
  {
    std::ofstream out(config);
    out << "%YAML 1.1\n---\n"
        << "connection: &station\n"
        << "  accepter: " << (kind == accepter::rfc2217 ? "telnet(rfc2217)," : "") << "tcp,127.0.0.1," << port << "\n"
        << "  connector: serialdev," << device << "," << settings << ",local\n";
  }
  // In the foreground, without UUCP locks (the device is a pty of the test's own).
  pid_ = start_helper("ser2net (port " + std::to_string(port) + ")", program,
                      {"ser2net", "-n", "-u", "-P", dir_.file("ser2net.pid"), "-c", config}, dir_.file("ser2net.log"),
                      [&] { return accepts_connections(port); }, problem_);
  if (pid_ > 0) port_ = port;
}

ser2net::~ser2net() { stop_program(pid_); }

namespace {

int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Whether the server lets a connection to port go within ms (reads what it says first).
bool closed_by_server(int port, int ms) {
  int fd = connect_loopback(port);
  if (fd < 0) return true;
  test::deadline limit(ms);
  bool closed = false;
  while (!closed && !limit.passed()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limit.left_ms()) <= 0) break;
    char buf[256];
    closed = recv(fd, buf, sizeof buf, 0) <= 0;
  }
  close(fd);
  return closed;
}

}  // namespace

held_connection::held_connection(int port) {
  fd_ = connect_loopback(port);
  // Held once the server lets another connection go.
  test::deadline limit(10000);
  while (fd_ >= 0 && !closed_by_server(port, 500)) {
    if (limit.passed()) {
      close(fd_);
      fd_ = -1;
    }
  }
}

held_connection::~held_connection() {
  if (fd_ >= 0) close(fd_);
}

bool feed_wire(host::rfc2217_wire& wire, const std::function<bool()>& done, int ms, std::string* received) {
  for (test::deadline limit(ms); !done();) {
    if (limit.passed()) return false;
    pollfd p{host::waitable_fd(wire.outlook().watch), POLLIN, 0};
    if (p.fd < 0)
      wire.step(0);
    else if (poll(&p, 1, std::min(10, limit.left_ms())) > 0)
      wire.readable(0);
    pc::rx_char c;
    while (wire.receive(c, 0))
      if (received) received->push_back(char(c.value));
  }
  return true;
}

// ---- pyserial's PortManager -----------------------------------------------------------------

port_manager::port_manager() {
  const std::string script = std::string(JOURNEYS_SOURCE_DIR) + "/port_manager_server.py";
  const char* python = "/usr/bin/python3";  // Debian's, which has python3-serial
  if (::access(python, X_OK) != 0 || ::access("/usr/lib/python3/dist-packages/serial/rfc2217.py", R_OK) != 0) {
    problem_ = "pyserial is not installed: it is Debian's package python3-serial (make deps installs it)";
    return;
  }
  std::string port;
  pid_ = start_helper("the PortManager server", python, {"python3", script, dir_.path()}, dir_.file("output"),
                      [&] { return !(port = file_text(dir_.file("port"))).empty(); }, problem_);
  if (pid_ > 0) port_ = std::stoi(port);
  // The server opens its log before it tells its port.
  if (pid_ > 0) log_news_ = std::make_unique<test::file_news>(dir_.file("log"), IN_MODIFY);
}

port_manager::~port_manager() { stop_program(pid_); }

std::vector<std::string> port_manager::log() const {
  std::ifstream in(dir_.file("log"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string port_manager::output() const { return file_text(dir_.file("output")); }

}  // namespace journeys
