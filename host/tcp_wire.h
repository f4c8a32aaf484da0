// A raw TCP connection to a network serial server (ser2net and the like) as a UART's wire.
//
// Principles of operation. The bytes of the line go over the connection as they are (no
// RFC 2217): the server owns the real port's speed and format, so format, control and break
// calls change nothing and the modem lines read as CTS, DSR and DCD up. The connection is
// made non-blocking with TCP_NODELAY, so every character leaves at once. When the server
// closes it, the wire stays, silent, and connects again (without blocking) at most once a
// second of machine time.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>

#include "host/host_wire.h"

namespace host {

class tcp_wire final : public host_wire {
 public:
  // target is "HOST:PORT" ("[v6-address]:PORT" for a literal IPv6 address). Waits up to
  // timeout_ms for the connection; nullptr with a reason ("Connection refused") otherwise.
  static std::unique_ptr<tcp_wire> open(const std::string& target, std::string& error,
                                        int timeout_ms = 5000);
  ~tcp_wire() override;

  std::string name() const override { return "tcp:" + target_; }
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  int poll_fd() const override { return connected_ ? fd_ : -1; }
  void shut() override;

  bool connected() const { return connected_; }

 private:
  tcp_wire(std::string target, int fd, const sockaddr_storage& address, socklen_t length);
  void flush_output();
  void drop();
  void try_reconnect(int64_t now_us);

  std::string target_;
  int fd_ = -1;
  bool connected_ = false;
  bool shut_ = false;
  sockaddr_storage address_{};
  socklen_t address_length_ = 0;
  int64_t next_connect_us_ = 0;
  uint8_t in_[16] = {};
  size_t in_pos_ = 0, in_len_ = 0;
  std::string out_;
};

// Split "HOST:PORT" or "[HOST]:PORT"; false when it is not of that form or the port is not
// 1..65535.
bool tcp_split_target(const std::string& target, std::string& host_name, std::string& port);

}  // namespace host
