// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/tcp_wire.h"

#include <variant>

#include "host/user_notice.h"
#include "host/waitable_fd.h"

namespace host {

std::unique_ptr<tcp_wire> tcp_wire::open(const std::string& target, std::string& error, int timeout_ms) {
  auto link = tcp_link::open("tcp", target, error, timeout_ms);
  if (!link) return nullptr;
  return std::unique_ptr<tcp_wire>(new tcp_wire(target, std::move(link)));
}

tcp_wire::tcp_wire(std::string target, std::unique_ptr<tcp_link> link)
    : target_(std::move(target)), link_(std::move(link)) {}

// The same port is not named: a raw port does not speak RFC 2217, and a server's listener that
// does is on a port of its own.
void tcp_wire::cannot_carry() {
  notice_user(name() + ": a raw TCP port cannot carry a change of speed, format, DTR, RTS or a break to the "
              "remote port; an RFC 2217 listener (such as ser2net's telnet(rfc2217) accepter), mapped as "
              "rfc2217:HOST:PORT, can");
}

void tcp_wire::set(const pc::line_setting& setting) {
  std::visit([this](const auto& s) { apply(s); }, setting);
}

void tcp_wire::apply(const pc::line_format& format) {
  if (format_given_ && !(format == format_)) cannot_carry();
  format_given_ = true;
  format_ = format;
}

void tcp_wire::apply(pc::line_control wanted) {
  auto [dtr, rts] = wanted;
  // Both off before anything else is the UART's reset state, not the program's choice: the
  // server's port has its lines up, as the program will have them.
  if (!control_given_ && !dtr && !rts) return;
  if (control_given_ && (dtr != dtr_ || rts != rts_)) cannot_carry();
  control_given_ = true;
  dtr_ = dtr;
  rts_ = rts;
}

void tcp_wire::apply(pc::line_break brk) {
  if (brk.on) cannot_carry();
}

// The modem lines are the peer_wire's, up for good.
pc::wire_outlook tcp_wire::outlook() const {
  return {.buffered = in_.waiting(),
          .watch = fd_waitable(link_->fd()),
          .step_us = link_->next_step_us(),
          .modem_fixed = true};
}

void tcp_wire::transmit(uint8_t ch, int64_t now_us) {
  const char c = char(ch);
  link_->send({&c, 1}, now_us);
}

bool tcp_wire::receive(pc::rx_char& out, int64_t) {
  if (in_.empty()) return false;
  out = {in_.take(), 0};
  return true;
}

void tcp_wire::readable(int64_t now_us) {
  std::span<uint8_t> room = in_.room();
  size_t n = link_->read(room.data(), room.size(), now_us);
  if (n > 0 && link_->session() != looked_session_) {
    looked_session_ = link_->session();
    // A Telnet server opens with a negotiation: IAC, then WILL, WONT, DO or DONT.
    if (n >= 2 && room[0] == 255 && room[1] >= 251 && room[1] <= 254)
      notice_user(name() + ": the server speaks Telnet on this port, which comes through tcp: as data; if it is "
                  "an RFC 2217 listener, map it as rfc2217:" + target_ + " instead");
  }
  in_.filled(n);
}

}  // namespace host
