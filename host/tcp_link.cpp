// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/user_notice.h"

namespace host {

namespace {

// Enough doublings to pass the longest wait; counting on would only risk overflow.
constexpr int quick_closes_counted = 8;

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

// What the user is told of a connect that failed with error.
std::string failure(int error) {
  if (error == ECONNREFUSED) return "the server refused the connection";
  return std::string("the connection failed: ") + std::strerror(error);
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

std::unique_ptr<tcp_link> tcp_link::open(const std::string& scheme, const std::string& target, std::string& error,
                                         int timeout_ms) {
  error.clear();
  std::string host_name, port;
  if (!tcp_split_target(target, host_name, port)) {
    error = "expected " + scheme + ":HOST:PORT";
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
  std::unique_ptr<tcp_link> link;
  error = "no address";
  for (addrinfo* a = found; a && !link; a = a->ai_next) {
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
      link.reset(new tcp_link(scheme + ":" + target, fd, address, a->ai_addrlen));
    } else {
      error = state == EINPROGRESS ? "no answer (connection timed out)" : std::strerror(state);
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (link) error.clear();
  return link;
}

tcp_link::tcp_link(std::string name, int fd, const sockaddr_storage& address, socklen_t length)
    : name_(std::move(name)), fd_(fd), connected_(true), address_(address), address_length_(length) {}

tcp_link::~tcp_link() { shut(); }

bool tcp_link::step(int64_t now_us) {
  if (shut_) return false;
  if (connected_) {
    if (made_us_ < 0) made_us_ = now_us;
    return true;
  }
  if (fd_ >= 0) {  // a connect under way
    int state = connect_state(fd_, 0);
    if (state == 0) {
      made(now_us);
    } else if (state != EINPROGRESS) {
      close_socket();
      dropped(failure(state), now_us);
    } else {
      next_check_us_ = now_us + connect_check_us;
    }
    return connected_;
  }
  if (now_us < next_attempt_us_) return false;
  next_attempt_us_ = now_us + retry_us();
  fd_ = new_socket(address_.ss_family);
  if (fd_ < 0) return false;
  int state = start_connect(fd_, reinterpret_cast<const sockaddr*>(&address_), address_length_);
  if (state == 0) {
    made(now_us);
  } else if (state != EINPROGRESS) {
    close_socket();
    dropped(failure(state), now_us);
  } else {
    next_check_us_ = now_us + connect_check_us;
  }
  return connected_;
}

int64_t tcp_link::next_step_us() const {
  if (shut_ || connected_) return INT64_MAX;
  return fd_ >= 0 ? next_check_us_ : next_attempt_us_;
}

int64_t tcp_link::retry_us() const {
  if (quick_closes_ <= 1) return first_retry_us;
  return std::min(first_retry_us << (quick_closes_ - 1), longest_retry_us);
}

void tcp_link::made(int64_t now_us) {
  connected_ = true;
  made_us_ = now_us;
  ++session_;
}

void tcp_link::send(std::string_view bytes, int64_t now_us) {
  if (!step(now_us)) return;
  // Whole pieces only: half a Telnet command would garble everything after it.
  out_.append(bytes);
  flush(now_us);
}

size_t tcp_link::read(uint8_t* buf, size_t size, int64_t now_us) {
  if (!step(now_us)) return 0;
  if (!out_.empty()) flush(now_us);
  while (connected_) {
    ssize_t n = ::recv(fd_, buf, size, 0);
    if (n > 0) return size_t(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    lost(now_us);  // closed by the server, or reset
  }
  return 0;
}

void tcp_link::flush(int64_t now_us) {
  if (!connected_) return;
  if (!out_.drain([this](const char* p, size_t n) { return ::send(fd_, p, n, MSG_NOSIGNAL); }))
    lost(now_us);
}

void tcp_link::lost(int64_t now_us) {
  const int64_t lasted = made_us_ < 0 ? 0 : now_us - made_us_;
  close_socket();
  if (lasted >= at_once_us) {
    closes_at_once_ = 0;
    if (lasted >= lasting_us) {
      quick_closes_ = 0;
      next_attempt_us_ = now_us + retry_us();
      notice_user(name_ + ": the server closed the connection; trying again");
    } else {
      dropped("the server closed the connection", now_us);
    }
    return;
  }
  dropped("the server closed the connection at once (another client may hold its port)", now_us);
  if (++closes_at_once_ == drops_told)
    notice_user(name_ + ": the server keeps dropping the line (" + std::to_string(drops_told) +
                " connections in a row closed at once); trying again less and less often, at most every " +
                std::to_string(longest_retry_us / 1000000) + " s");
}

void tcp_link::dropped(const std::string& what, int64_t now_us) {
  quick_closes_ = std::min(quick_closes_ + 1, quick_closes_counted);
  next_attempt_us_ = now_us + retry_us();
  if (!what.empty()) notice_user(name_ + ": " + what + "; trying again");
}

void tcp_link::drop(int64_t now_us) {
  if (!connected_) return;
  close_socket();
  dropped("", now_us);  // the caller says why
}

void tcp_link::close_socket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  made_us_ = -1;
  out_.clear();
}

void tcp_link::shut() {
  if (shut_) return;
  if (connected_) flush(0);
  shut_ = true;
  close_socket();
}

}  // namespace host
