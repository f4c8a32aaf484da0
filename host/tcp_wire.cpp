#include "host/tcp_wire.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr int64_t reconnect_interval_us = 1000000;
constexpr size_t out_limit = 4096;

int new_socket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return fd;
}

// The outcome of a connect in progress: 0 done, EINPROGRESS still going, else the error.
int connect_state(int fd, int wait_ms) {
  pollfd p{fd, POLLOUT, 0};
  int n = ::poll(&p, 1, wait_ms);
  if (n < 0) return errno;
  if (n == 0) return EINPROGRESS;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

// Start a connect; 0 connected, EINPROGRESS under way, else the error.
int start_connect(int fd, const sockaddr* address, socklen_t length) {
  if (::connect(fd, address, length) == 0) return 0;
  return errno;
}

}  // namespace

bool tcp_split_target(const std::string& target, std::string& host_name, std::string& port) {
  size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host_name = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host_name.size() >= 2 && host_name.front() == '[' && host_name.back() == ']')
    host_name = host_name.substr(1, host_name.size() - 2);
  if (host_name.empty() || port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

std::unique_ptr<tcp_wire> tcp_wire::open(const std::string& target, std::string& error, int timeout_ms) {
  error.clear();
  std::string host_name, port;
  if (!tcp_split_target(target, host_name, port)) {
    error = "expected tcp:HOST:PORT";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (int e = getaddrinfo(host_name.c_str(), port.c_str(), &hints, &found); e != 0) {
    error = gai_strerror(e);
    return nullptr;
  }
  std::unique_ptr<tcp_wire> wire;
  error = "no address";
  for (addrinfo* a = found; a && !wire; a = a->ai_next) {
    int fd = new_socket(a->ai_family);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    int state = start_connect(fd, a->ai_addr, a->ai_addrlen);
    if (state == EINPROGRESS) state = connect_state(fd, timeout_ms);
    if (state == 0) {
      sockaddr_storage address{};
      std::memcpy(&address, a->ai_addr, a->ai_addrlen);
      wire.reset(new tcp_wire(target, fd, address, a->ai_addrlen));
    } else {
      error = state == EINPROGRESS ? "no answer (connection timed out)" : std::strerror(state);
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (wire) error.clear();
  return wire;
}

tcp_wire::tcp_wire(std::string target, int fd, const sockaddr_storage& address, socklen_t length)
    : target_(std::move(target)), fd_(fd), connected_(true), address_(address), address_length_(length) {}

tcp_wire::~tcp_wire() { shut(); }

void tcp_wire::transmit(uint8_t ch, int64_t now_us) {
  if (!connected_) try_reconnect(now_us);
  if (!connected_) return;
  if (out_.size() < out_limit) out_.push_back(char(ch));
  flush_output();
  if (!connected_) next_connect_us_ = now_us + reconnect_interval_us;
}

bool tcp_wire::receive(pc::rx_char& out, int64_t now_us) {
  if (!connected_) try_reconnect(now_us);
  if (!connected_) return false;
  if (!out_.empty()) flush_output();
  while (connected_) {
    if (in_pos_ < in_len_) {
      out = {in_[in_pos_++], 0};
      return true;
    }
    ssize_t n = ::recv(fd_, in_, sizeof in_, 0);
    if (n > 0) {
      in_pos_ = 0;
      in_len_ = size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return false;
    } else {
      drop();  // closed by the server, or reset
    }
  }
  next_connect_us_ = now_us + reconnect_interval_us;
  return false;
}

void tcp_wire::flush_output() {
  if (!connected_) return;
  if (!drain_output(out_, [this](const char* p, size_t n) { return ::send(fd_, p, n, MSG_NOSIGNAL); })) drop();
}

void tcp_wire::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  in_pos_ = in_len_ = 0;
  out_.clear();
}

// One step of connecting again: start a connect, or see whether the one under way is done.
void tcp_wire::try_reconnect(int64_t now_us) {
  if (shut_) return;
  if (fd_ >= 0) {
    int state = connect_state(fd_, 0);
    if (state == 0) {
      connected_ = true;
    } else if (state != EINPROGRESS) {
      drop();
      next_connect_us_ = now_us + reconnect_interval_us;
    }
    return;
  }
  if (now_us < next_connect_us_) return;
  next_connect_us_ = now_us + reconnect_interval_us;
  fd_ = new_socket(address_.ss_family);
  if (fd_ < 0) return;
  int state = start_connect(fd_, reinterpret_cast<const sockaddr*>(&address_), address_length_);
  if (state == 0) {
    connected_ = true;
  } else if (state != EINPROGRESS) {
    drop();
  }
}

void tcp_wire::shut() {
  if (shut_) return;
  shut_ = true;
  if (connected_) flush_output();
  drop();
}

}  // namespace host
