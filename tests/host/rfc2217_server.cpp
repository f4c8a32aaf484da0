#include "tests/host/rfc2217_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "host/telnet_codec.h"

namespace test {

using namespace host;
namespace r = host::rfc2217;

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
                  telnet_negotiation(refuse_com_port_ ? telnet::dont : telnet::do_, telnet::com_port));
      changed_.notify_all();
      continue;
    }
    char buf[4096];
    ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n <= 0) {
      close(peer_);
      peer_ = -1;
      continue;
    }
    std::string data;
    std::vector<telnet_event> events;
    reader.feed({buf, size_t(n)}, true, data, events);
    size_t done = 0;
    for (const auto& e : events) {
      data_.append(data, done, e.at - done);
      done = e.at;
      if (e.command == telnet::sb && e.option == telnet::com_port) handle(e.payload);
    }
    data_.append(data, done);
    changed_.notify_all();
  }
}

void rfc2217_server::handle(const std::string& payload) {
  auto c = rfc2217_decode(payload);
  if (!c || refuse_com_port_) return;
  commands_.push_back(*c);
  data_before_.push_back(data_.size());
  rfc2217_command answer{uint8_t(c->code + r::server_offset), c->value};
  if (auto it = instead_.find({c->code, c->value}); it != instead_.end()) answer.value = it->second;
  send_locked(rfc2217_encode(answer));
  if (c->code == r::set_control && carrier_follows_dtr_ && (c->value == r::dtr_on || c->value == r::dtr_off)) {
    uint8_t dcd = c->value == r::dtr_on ? r::ms_dcd : 0;
    send_locked(rfc2217_encode({r::notify_modemstate + r::server_offset, uint32_t(r::ms_cts | r::ms_dsr | dcd | r::ms_delta_dcd)}));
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

std::vector<rfc2217_command> rfc2217_server::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<rfc2217_command> rfc2217_server::commands_after(size_t n) const {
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

void rfc2217_server::carrier_follows_dtr(bool on) {
  std::lock_guard lock(mutex_);
  carrier_follows_dtr_ = on;
}

void rfc2217_server::notify_modem(uint8_t state) {
  std::lock_guard lock(mutex_);
  send_locked(rfc2217_encode({r::notify_modemstate + r::server_offset, state}));
}

void rfc2217_server::notify_line(uint8_t state) {
  std::lock_guard lock(mutex_);
  send_locked(rfc2217_encode({r::notify_linestate + r::server_offset, state}));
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
