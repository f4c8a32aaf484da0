// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/host/telnet_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace test {

namespace {

// RFC 854: the Telnet command codes.
constexpr uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
const char* command_name(uint8_t c) {
  switch (c) {
    case 241: return "NOP";
    case 242: return "DATA-MARK";
    case 243: return "BREAK";
    case 244: return "INTERRUPT-PROCESS";
    case 245: return "ABORT-OUTPUT";
    case 246: return "ARE-YOU-THERE";
    case 247: return "ERASE-CHARACTER";
    case 248: return "ERASE-LINE";
    case 249: return "GO-AHEAD";
    case will: return "WILL";
    case wont: return "WONT";
    case do_: return "DO";
    case dont: return "DONT";
  }
  return nullptr;
}

// RFC 856, 857, 858 and 2217: the options a serial client deals in.
constexpr uint8_t com_port_option = 44;
std::string option_name(uint8_t o) {
  switch (o) {
    case 0: return "BINARY";
    case 1: return "ECHO";
    case 3: return "SUPPRESS-GO-AHEAD";
    case com_port_option: return "COM-PORT-OPTION";
  }
  return "OPTION " + std::to_string(o);
}

std::string hex(std::string_view bytes) {
  std::string out;
  char b[3];
  for (char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", unsigned(uint8_t(c)));
    out += b;
  }
  return out;
}

// RFC 2217: the commands of the client; the server's are these plus 100, named the same.
const char* const com_port_commands[] = {
    "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",    "SET-STOPSIZE",
    "SET-CONTROL",         "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",  "FLOWCONTROL-SUSPEND",
    "FLOWCONTROL-RESUME",  "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK", "PURGE-DATA",
};
constexpr uint8_t signature = 0, set_baudrate = 1, set_datasize = 2, set_parity = 3, set_stopsize = 4,
                  set_control = 5, flowcontrol_suspend = 8, flowcontrol_resume = 9, purge_data = 12;
constexpr uint8_t server_offset = 100;
// The values of SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA, as the RFC lists them;
// 0 asks for the present setting (so does 4, 7, 10 and 13 of SET-CONTROL).
const char* const parities[] = {"REQUEST", "NONE", "ODD", "EVEN", "MARK", "SPACE"};
const char* const stop_sizes[] = {"REQUEST", "1", "2", "1.5"};
const char* const controls[] = {
    "FLOW-REQUEST",    "FLOW-NONE",        "FLOW-XON-XOFF",  "FLOW-HARDWARE",  "BREAK-REQUEST",
    "BREAK-ON",        "BREAK-OFF",        "DTR-REQUEST",    "DTR-ON",         "DTR-OFF",
    "RTS-REQUEST",     "RTS-ON",           "RTS-OFF",        "FLOW-IN-REQUEST", "FLOW-IN-NONE",
    "FLOW-IN-XON-XOFF", "FLOW-IN-HARDWARE", "FLOW-DCD",      "FLOW-IN-DTR",    "FLOW-DSR",
};
const char* const purges[] = {nullptr, "RECEIVE", "TRANSMIT", "BOTH"};

template <size_t n>
std::string named(const char* const (&names)[n], uint32_t v) {
  return v < n && names[v] ? names[v] : std::to_string(v);
}

// A COM-PORT-OPTION subnegotiation's payload as the log reads it.
std::string com_port(std::string_view p, bool from_server) {
  const std::string raw = "SB COM-PORT-OPTION " + hex(p);
  if (p.empty()) return raw;
  uint8_t code = uint8_t(p[0]);
  if (from_server) {
    if (code < server_offset) return raw;
    code = uint8_t(code - server_offset);
  }
  if (code >= std::size(com_port_commands)) return raw;
  std::string name = com_port_commands[code];
  std::string_view v = p.substr(1);
  if (code == signature) return name + (v.empty() ? "" : " " + std::string(v));
  if (code == flowcontrol_suspend || code == flowcontrol_resume) return v.empty() ? name : raw;
  if (code == set_baudrate) {
    if (v.size() != 4) return raw;
    uint32_t baud = 0;
    for (char c : v) baud = (baud << 8) | uint8_t(c);
    return name + " " + (baud == 0 ? std::string("REQUEST") : std::to_string(baud));
  }
  if (v.size() != 1) return raw;
  const uint8_t value = uint8_t(v[0]);
  switch (code) {
    case set_datasize: return name + " " + (value == 0 ? std::string("REQUEST") : std::to_string(value));
    case set_parity: return name + " " + named(parities, value);
    case set_stopsize: return name + " " + named(stop_sizes, value);
    case set_control: return name + " " + named(controls, value);
    case purge_data: return name + " " + named(purges, value);
  }
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", unsigned(value));
  return name + " " + b;
}

int loopback_socket(int port, bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = fd >= 0 && (listening ? bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0
                                  : connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
  if (!ok && fd >= 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

void telnet_relay::decoder::flush_data(std::vector<std::string>& log) {
  if (data.empty()) return;
  log.push_back(prefix + "DATA " + hex(data));
  data.clear();
}

// States: 0 data, 1 after IAC, 2 after a verb, 3 after SB, 4 in a subnegotiation, 5 after an
// IAC in one.
void telnet_relay::decoder::feed(std::string_view bytes, std::vector<std::string>& log) {
  for (char ch : bytes) {
    const uint8_t b = uint8_t(ch);
    switch (state) {
      case 0:
        if (b == iac)
          state = 1;
        else
          data.push_back(ch);
        break;
      case 1:
        state = 0;
        if (b == iac) {
          data.push_back(ch);
        } else if (b >= will) {
          verb = b;
          state = 2;
        } else if (b == sb) {
          sub.clear();
          state = 3;
        } else {
          flush_data(log);
          const char* name = command_name(b);
          log.push_back(prefix + (name ? name : "IAC " + std::to_string(b)));
        }
        break;
      case 2:
        flush_data(log);
        log.push_back(prefix + command_name(verb) + " " + option_name(b));
        state = 0;
        break;
      case 3:
        sub.assign(1, ch);  // the option
        state = 4;
        break;
      case 4:
        if (b == iac)
          state = 5;
        else
          sub.push_back(ch);
        break;
      case 5:
        if (b == iac) {
          sub.push_back(ch);
          state = 4;
        } else {
          flush_data(log);
          std::string_view payload = std::string_view(sub).substr(1);
          if (uint8_t(sub[0]) == com_port_option)
            log.push_back(prefix + com_port(payload, from_server));
          else
            log.push_back(prefix + "SB " + option_name(uint8_t(sub[0])) + " " + hex(payload));
          if (b != se) log.push_back(prefix + "SB NOT ENDED BY SE");
          state = 0;
        }
        break;
    }
  }
  flush_data(log);
}

telnet_relay::telnet_relay(int server_port) : server_port_(server_port) {
  listener_ = loopback_socket(0, true);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (listener_ < 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("telnet_relay: no loopback listener");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

telnet_relay::~telnet_relay() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  for (int fd : {client_, server_, listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

std::vector<std::string> telnet_relay::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

bool telnet_relay::wait(const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock lock(mutex_);
  while (!done(log_)) {
    if (changed_.wait_until(lock, end) == std::cv_status::timeout) return done(log_);
  }
  return true;
}

void telnet_relay::to_client(const std::string& bytes) {
  {
    std::lock_guard lock(mutex_);
    injected_ += bytes;
  }
  (void)!write(wake_[1], "x", 1);
}

// Called with the lock held.
void telnet_relay::pass(int from, int to, decoder& d) {
  char buf[4096];
  ssize_t n = recv(from, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0) return;
  if (n == 0) {
    close(client_);
    close(server_);
    client_ = server_ = -1;
    log_.push_back("closed");
    return;
  }
  d.feed({buf, size_t(n)}, log_);
  (void)!::send(to, buf, size_t(n), MSG_NOSIGNAL);
}

// Called with the lock held.
void telnet_relay::inject() {
  if (injected_.empty()) return;
  if (client_ >= 0) {
    // What the client sent before comes first in the log.
    for (pollfd p{client_, POLLIN, 0}; client_ >= 0 && poll(&p, 1, 0) == 1; p.fd = client_)
      pass(client_, server_, from_client_);
  }
  if (client_ >= 0) {
    decoder d{"< ", true};
    d.feed(injected_, log_);
    (void)!::send(client_, injected_.data(), injected_.size(), MSG_NOSIGNAL);
  }
  injected_.clear();
}

void telnet_relay::serve() {
  for (;;) {
    pollfd p[3] = {{wake_[0], POLLIN, 0}, {client_ >= 0 ? client_ : listener_, POLLIN, 0}, {server_, POLLIN, 0}};
    if (poll(p, server_ >= 0 ? 3 : 2, -1) <= 0) continue;
    std::lock_guard lock(mutex_);
    if (stop_) return;
    if (p[0].revents) {
      char c;
      (void)!read(wake_[0], &c, 1);
      inject();
    } else if (client_ < 0) {
      int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      int s = loopback_socket(server_port_, false);
      if (s < 0) {
        close(c);
        continue;
      }
      client_ = c;
      server_ = s;
      from_client_ = decoder{"> ", false};
      from_server_ = decoder{"< ", true};
      log_.push_back("connection " + std::to_string(++connections_));
    } else if (p[1].revents) {
      pass(client_, server_, from_client_);
    } else if (server_ >= 0 && p[2].revents) {
      pass(server_, client_, from_server_);
    }
    changed_.notify_all();
  }
}

}  // namespace test
