#include "host/tcp_wire.h"

#include "host/user_notice.h"

namespace host {

std::unique_ptr<tcp_wire> tcp_wire::open(const std::string& target, std::string& error, int timeout_ms) {
  auto link = tcp_link::open(target, "tcp:HOST:PORT", error, timeout_ms);
  if (!link) return nullptr;
  return std::unique_ptr<tcp_wire>(new tcp_wire(target, std::move(link)));
}

tcp_wire::tcp_wire(std::string target, std::unique_ptr<tcp_link> link)
    : target_(std::move(target)), link_(std::move(link)) {}

void tcp_wire::cannot_carry() {
  notice_user(name() + ": a raw TCP port cannot carry a change of speed, format, DTR, RTS or a break to the "
              "remote port; map it as rfc2217:" + target_ + " (a server with RFC 2217, such as ser2net's "
              "telnet(rfc2217) accepter) to carry them");
}

void tcp_wire::set_format(const pc::line_format& format) {
  if (format_given_ && !(format == format_)) cannot_carry();
  format_given_ = true;
  format_ = format;
}

void tcp_wire::set_control(bool dtr, bool rts) {
  if (control_given_ && (dtr != dtr_ || rts != rts_)) cannot_carry();
  control_given_ = true;
  dtr_ = dtr;
  rts_ = rts;
}

void tcp_wire::set_break(bool on) {
  if (on) cannot_carry();
}

void tcp_wire::transmit(uint8_t ch, int64_t now_us) {
  const char c = char(ch);
  link_->send({&c, 1}, now_us);
}

bool tcp_wire::receive(pc::rx_char& out, int64_t now_us) {
  if (in_.empty()) {
    link_->step(now_us);  // a retry that is due starts here; what arrives waits for poll
    return false;
  }
  out = {in_.take(), 0};
  return true;
}

void tcp_wire::readable(int64_t now_us) {
  std::span<uint8_t> room = in_.room();
  in_.filled(link_->read(room.data(), room.size(), now_us));
}

}  // namespace host
