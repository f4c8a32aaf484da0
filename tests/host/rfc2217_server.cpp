// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/host/rfc2217_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "host/telnet_codec.h"

namespace test {

using namespace host;

namespace {

// IAC SB COM-PORT-OPTION payload IAC SE, an IAC in the payload doubled.
std::string subnegotiation(const com_command& c) {
  std::string payload{char(c.code)};
  if (c.code == rfc::set_baudrate + rfc::server_offset)
    for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(char((c.value >> shift) & 0xFF));
  else
    payload.push_back(char(c.value));
  std::string out{"\xff\xfa", 2};
  out.push_back(char(rfc::com_port_option));
  for (char b : payload) {
    out.push_back(b);
    if (uint8_t(b) == 0xFF) out.push_back(b);
  }
  return out + "\xff\xf0";
}

std::optional<com_command> read_command(const std::string& p) {
  if (p.empty()) return std::nullopt;
  com_command c{uint8_t(p[0]), 0};
  if (c.code == rfc::signature) return c;
  const size_t size = c.code == rfc::set_baudrate ? 4 : 1;
  if (p.size() < 1 + size) return std::nullopt;
  for (size_t i = 1; i <= size; ++i) c.value = (c.value << 8) | uint8_t(p[i]);
  return c;
}

}  // namespace

void PrintTo(const com_command& c, std::ostream* os) { *os << "{" << int(c.code) << ", " << c.value << "}"; }

rfc2217_server::rfc2217_server(bool refuse_com_port) : refuse_com_port_(refuse_com_port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("rfc2217_server: no loopback listener");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

rfc2217_server::~rfc2217_server() {
  stop_ = true;
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  if (peer_ >= 0) close(peer_);
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void rfc2217_server::serve() {
  telnet_reader reader;
  while (!stop_) {
    pollfd p[2] = {{wake_[0], POLLIN, 0}, {peer_ >= 0 ? peer_ : listener_, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    std::unique_lock lock(mutex_);
    if (p[0].revents) {
      char c;
      (void)!read(wake_[0], &c, 1);
      if (drop_.exchange(false) && peer_ >= 0) {
        close(peer_);
        peer_ = -1;
      }
      continue;
    }
    if (peer_ < 0) {
      peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer_ < 0) continue;
      ++connections_;
      reader.reset();
      // ser2net's greeting.
      send_locked(telnet_negotiation(telnet::will, telnet::suppress_go_ahead) +
                  telnet_negotiation(telnet::do_, telnet::suppress_go_ahead) +
                  telnet_negotiation(telnet::do_, telnet::binary) + telnet_negotiation(telnet::will, telnet::binary) +
                  telnet_negotiation(refuse_com_port_ ? telnet::dont : telnet::do_, rfc::com_port_option));
      changed_.notify_all();
      continue;
    }
    char buf[4096];
    ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n <= 0) {
      close(peer_);
      peer_ = -1;
      ++closes_;
      changed_.notify_all();
      continue;
    }
    std::string data;
    std::vector<telnet_event> events;
    reader.feed({buf, size_t(n)}, true, data, events);
    size_t done = 0;
    for (const auto& e : events) {
      data_.append(data, done, e.at - done);
      done = e.at;
      if (e.command == telnet::sb && e.option == rfc::com_port_option) handle(e.payload);
    }
    data_.append(data, done);
    changed_.notify_all();
  }
}

void rfc2217_server::handle(const std::string& payload) {
  auto c = read_command(payload);
  if (!c || refuse_com_port_) return;
  commands_.push_back(*c);
  data_before_.push_back(data_.size());
  if (c->code >= rfc::server_offset) return;
  com_command answer{uint8_t(c->code + rfc::server_offset), c->value};
  if (auto it = instead_.find({c->code, c->value}); it != instead_.end()) answer.value = it->second;
  // The setting a command is about, in the remote port; nullptr for one it does not keep.
  remote_port& r = port_settings_;
  uint32_t baud = r.baud;
  uint8_t* setting = nullptr;
  bool request = c->value == 0;
  switch (c->code) {
    case rfc::set_datasize: setting = &r.datasize; break;
    case rfc::set_parity: setting = &r.parity; break;
    case rfc::set_stopsize: setting = &r.stopsize; break;
    case rfc::set_control: {
      const uint8_t v = uint8_t(c->value);
      request = v == 0 || v == 4 || v == 7 || v == 10 || v == 13;
      setting = v <= 3 ? &r.flow_out : v <= 6 ? &r.brk : v <= 9 ? &r.dtr : v <= 12 ? &r.rts : v <= 16 ? &r.flow_in
                                                                                                      : nullptr;
      break;
    }
  }
  if (c->code == rfc::set_baudrate) {
    if (request)
      answer.value = baud;
    else
      r.baud = answer.value;
  } else if (setting) {
    if (request)
      answer.value = *setting;
    else
      *setting = uint8_t(answer.value);
  }
  if (!answer_) return;
  send_locked(subnegotiation(answer));
  if (c->code == rfc::set_control && carrier_follows_dtr_ && (c->value == rfc::dtr_on || c->value == rfc::dtr_off)) {
    uint8_t dcd = c->value == rfc::dtr_on ? rfc::ms_dcd : 0;
    send_locked(subnegotiation({rfc::notify_modemstate + rfc::server_offset,
                                uint32_t(rfc::ms_cts | rfc::ms_dsr | dcd | rfc::ms_delta_dcd)}));
  }
}

void rfc2217_server::send_locked(const std::string& bytes) {
  if (peer_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::vector<com_command> rfc2217_server::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<com_command> rfc2217_server::commands_after(size_t n) const {
  std::lock_guard lock(mutex_);
  return {commands_.begin() + std::min(n, commands_.size()), commands_.end()};
}

size_t rfc2217_server::data_before(size_t i) const {
  std::lock_guard lock(mutex_);
  return i < data_before_.size() ? data_before_[i] : 0;
}

std::string rfc2217_server::data() const {
  std::lock_guard lock(mutex_);
  return data_;
}

int rfc2217_server::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

int rfc2217_server::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

bool rfc2217_server::wait(const std::function<bool()>& done, int timeout_ms) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

void rfc2217_server::take_instead(uint8_t code, uint32_t asked, uint32_t taken) {
  std::lock_guard lock(mutex_);
  instead_[{code, asked}] = taken;
}

remote_port rfc2217_server::port() const {
  std::lock_guard lock(mutex_);
  return port_settings_;
}

void rfc2217_server::set_port(const remote_port& port) {
  std::lock_guard lock(mutex_);
  port_settings_ = port;
}

void rfc2217_server::answer(bool on) {
  std::lock_guard lock(mutex_);
  answer_ = on;
}

void rfc2217_server::carrier_follows_dtr(bool on) {
  std::lock_guard lock(mutex_);
  carrier_follows_dtr_ = on;
}

void rfc2217_server::notify_modem(uint8_t state) {
  std::lock_guard lock(mutex_);
  send_locked(subnegotiation({rfc::notify_modemstate + rfc::server_offset, state}));
}

void rfc2217_server::notify_line(uint8_t state) {
  std::lock_guard lock(mutex_);
  send_locked(subnegotiation({rfc::notify_linestate + rfc::server_offset, state}));
}

void rfc2217_server::send_raw(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  send_locked(bytes);
}

void rfc2217_server::drop() {
  drop_ = true;
  (void)!write(wake_[1], "x", 1);
}

}  // namespace test
