// SPDX-License-Identifier: GPL-2.0-or-later
// A raw TCP connection to a network serial server (ser2net and the like) as a UART's wire.
//
// Principles of operation. The bytes of the line go over the connection as they are (no
// Telnet, no RFC 2217), on a tcp_link that connects again by itself when the server closes
// it. The socket is read only when poll has found it readable, as much as it has up to the
// wire's buffer; receive() takes from that buffer without a system call. The server owns the
// real port's speed and format, so format, control and break calls change nothing there and
// the modem lines read as CTS, DSR and DCD up. The first format and
// modem lines a program sets are taken as what the server's port already has; a later change
// (or a break) is one the remote port never sees, and the user is told once that an RFC 2217
// listener would carry it. A server that opens a connection with a Telnet negotiation is
// told of as one that may be such a listener on this very port.
#pragma once

#include <memory>
#include <string>

#include "host/host_wire.h"
#include "host/read_buffer.h"
#include "host/tcp_link.h"

namespace host {

class tcp_wire final : public host_wire {
 public:
  // target is "HOST:PORT" ("[v6-address]:PORT" for a literal IPv6 address). Waits up to
  // timeout_ms for the connection; nullptr with a reason ("Connection refused") otherwise.
  static std::unique_ptr<tcp_wire> open(const std::string& target, std::string& error,
                                        int timeout_ms = 5000);

  std::string name() const override { return "tcp:" + target_; }
  void set(const pc::line_setting& setting) override;
  void transmit(uint8_t ch, int64_t now_us) override;
  bool receive(pc::rx_char& out, int64_t now_us) override;
  void readable(int64_t now_us) override;
  void step(int64_t now_us) override { link_->step(now_us); }
  pc::wire_outlook outlook() const override;
  void wipe_spent() override {
    in_.wipe_spent();
    link_->wipe_spent();
  }
  void shut() override { link_->shut(); }

  bool connected() const { return link_->connected(); }
  const tcp_link& link() const { return *link_; }

 private:
  tcp_wire(std::string target, std::unique_ptr<tcp_link> link);
  void apply(const pc::line_format& format);
  void apply(pc::line_control wanted);
  void apply(pc::line_break brk);
  void cannot_carry();

  std::string target_;
  std::unique_ptr<tcp_link> link_;
  bool format_given_ = false, control_given_ = false;
  pc::line_format format_;
  bool dtr_ = false, rts_ = false;
  uint64_t looked_session_ = 0;  // the connection whose first bytes were looked at
  read_buffer in_;
};

}  // namespace host
