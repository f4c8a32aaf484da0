// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/rfc2217_wire.h"

#include <poll.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <variant>

#include "host/user_notice.h"
#include "host/waitable_fd.h"

namespace host {

using namespace rfc2217;

namespace {

constexpr size_t in_limit = 4096;      // received data waiting for the UART
constexpr size_t asked_limit = 16;     // unanswered requests remembered per setting
constexpr size_t lines_limit = 16;     // modem-line states waiting to be seen
constexpr size_t command_room = 512;   // of what is held, kept for commands: data never takes it
constexpr uint8_t all_modem_events = 0xFF;
// Telnet commands are handled as they come, with nothing to pace them as the line paces data:
// a server that sends more than this in a second of machine time is broken or hostile (a
// working one sends a few notifications a second), and is let go.
constexpr size_t command_bytes_limit = 256 * 1024;
constexpr int64_t command_window_us = 1000000;
const pc::modem_lines lines_unknown{true, true, true, false};  // until the server tells
// The settings a port has that shut() gives back: the commands that ask for them.
constexpr uint8_t format_codes[] = {set_baudrate, set_datasize, set_parity, set_stopsize};
constexpr control_group flow_groups[] = {control_group::outbound_flow, control_group::inbound_flow};

}  // namespace

std::unique_ptr<rfc2217_wire> rfc2217_wire::open(const std::string& target, std::string& error, int timeout_ms) {
  auto link = tcp_link::open("rfc2217", target, error, timeout_ms);
  if (!link) return nullptr;
  return std::unique_ptr<rfc2217_wire>(new rfc2217_wire(target, std::move(link)));
}

rfc2217_wire::rfc2217_wire(std::string target, std::unique_ptr<tcp_link> link)
    : target_(std::move(target)),
      link_(std::move(link)),
      options_({telnet::binary, telnet::suppress_go_ahead, telnet::com_port},
               {telnet::binary, telnet::suppress_go_ahead}) {}

bool rfc2217_wire::link_up(int64_t now_us) {
  now_us_ = now_us;
  if (!link_->step(now_us)) return false;
  if (link_->session() != session_) {
    session_ = link_->session();
    set_up();
  }
  return link_->connected();
}

bool rfc2217_wire::ready() { return link_up(now_us_) && agreed(); }

bool rfc2217_wire::awaiting_answer() const { return !answered_ && !answer_waited_; }

void rfc2217_wire::send(const std::string& bytes) { link_->send(bytes, now_us_); }

void rfc2217_wire::put(const std::string& bytes, bool data) {
  if (!suspended_ && !(data && awaiting_answer())) {
    send(bytes);
    return;
  }
  // What overflows is lost, as on a line nobody reads; data leaves room for the commands.
  if (data && held_.size() + bytes.size() > write_queue::capacity - command_room) return;
  held_.append(bytes);
}

void rfc2217_wire::release() {
  if (suspended_ || awaiting_answer() || held_.empty()) return;
  link_->send(held_.view(), now_us_);
  held_.clear();
}

void rfc2217_wire::set_up() {
  reader_.reset();
  options_.reset();
  suspended_ = false;
  answered_ = false;
  answer_waited_ = false;
  held_.clear();
  pending_errors_ = 0;
  for (auto& a : asked_) a.clear();
  for (auto& a : asked_control_) a.clear();
  lines_.clear();
  seen_ = lines_unknown;
  std::string out;
  options_.ask_local(telnet::com_port, out);
  options_.ask_local(telnet::binary, out);
  options_.ask_remote(telnet::binary, out);
  options_.ask_local(telnet::suppress_go_ahead, out);
  options_.ask_remote(telnet::suppress_go_ahead, out);
  send(out);
}

void rfc2217_wire::com_port_agreed() {
  // The remote port's own settings, asked for before anything changes them (once known they
  // are not asked again: a later connection would find ours).
  for (uint8_t code : format_codes)
    if (!found_[code]) command({code, request});
  if (!found_control_[size_t(control_group::outbound_flow)]) control(request_outbound_flow);
  if (!found_control_[size_t(control_group::inbound_flow)]) control(request_inbound_flow);
  if (format_)
    for (const auto& c : rfc2217_format_commands(*format_)) command(c);
  control(outbound_none);
  control(inbound_none);
  if (control_given_) {
    control(dtr_ ? dtr_on : dtr_off);
    control(rts_ ? rts_on : rts_off);
  }
  if (break_) control(break_on);
  command({set_modemstate_mask, all_modem_events});
  command({set_linestate_mask, ls_errors});
  release();
}

void rfc2217_wire::command(const rfc2217_command& c) {
  if (c.code < asked_.size()) {
    auto& asked = asked_[c.code];
    if (asked.size() == asked_limit) asked.pop_front();
    asked.push_back(c.value);
  }
  put(rfc2217_encode(c), false);
}

void rfc2217_wire::control(uint8_t value) {
  auto g = group_of(value);
  if (g != control_group::none) {
    auto& asked = asked_control_[size_t(g)];
    if (asked.size() == asked_limit) asked.pop_front();
    asked.push_back(value);
  }
  put(rfc2217_encode({rfc2217::set_control, value}), false);
}

void rfc2217_wire::set(const pc::line_setting& setting) {
  std::visit([this](const auto& s) { apply(s); }, setting);
}

void rfc2217_wire::apply(const pc::line_format& format) {
  format_ = format;
  if (ready())
    for (const auto& c : rfc2217_format_commands(format)) command(c);
}

void rfc2217_wire::apply(pc::line_control wanted) {
  auto [dtr, rts] = wanted;
  // Both off before anything else is the UART's reset state as it opens the wire, not the
  // program's choice: the remote port keeps its lines until the program sets them.
  if (!control_given_ && !dtr && !rts) return;
  bool first = !control_given_;
  control_given_ = true;
  bool dtr_changed = first || dtr != dtr_, rts_changed = first || rts != rts_;
  dtr_ = dtr;
  rts_ = rts;
  if (!ready()) return;
  if (dtr_changed) control(dtr ? dtr_on : dtr_off);
  if (rts_changed) control(rts ? rts_on : rts_off);
}

void rfc2217_wire::apply(pc::line_break brk) {
  break_ = brk.on;
  if (ready()) control(brk.on ? break_on : break_off);
}

pc::modem_lines rfc2217_wire::modem() {
  if (!link_->connected()) return {};
  if (!lines_.empty()) {
    seen_ = lines_.front();
    lines_.pop_front();
  }
  return seen_;
}

void rfc2217_wire::transmit(uint8_t ch, int64_t now_us) {
  if (!link_up(now_us)) return;
  std::string out;
  telnet_put(ch, !options_.local_refused(telnet::binary), out);
  if (awaiting_answer() && held_.empty()) held_since_us_ = now_us;
  put(out, true);
  explicit_bzero(out.data(), out.size());
  wait_for_answer(now_us);
}

void rfc2217_wire::wait_for_answer(int64_t now_us) {
  if (!awaiting_answer() || held_.empty() || now_us - held_since_us_ < answer_wait_us) return;
  answer_waited_ = true;
  notice_user(name() + ": the server has not answered the offer of RFC 2217 Com Port Control; the data goes "
              "through, the speed, format and modem lines wait for its answer");
  release();
}

int64_t rfc2217_wire::step_us() const {
  int64_t next = link_->next_step_us();
  if (link_->connected() && awaiting_answer() && !held_.empty())
    next = std::min(next, held_since_us_ + answer_wait_us);
  return next;
}

pc::wire_outlook rfc2217_wire::outlook() const {
  return {.buffered = in_.size(), .watch = fd_waitable(link_->fd()), .step_us = step_us()};
}

void rfc2217_wire::step(int64_t now_us) {
  if (link_up(now_us)) wait_for_answer(now_us);
}

bool rfc2217_wire::requests_outstanding() const {
  for (uint8_t code : format_codes)
    for (uint32_t v : asked_[code])
      if (rfc2217_is_request(code, v)) return true;
  for (uint32_t v : asked_control_[size_t(control_group::outbound_flow)])
    if (rfc2217_is_request(rfc2217::set_control, v)) return true;
  return false;
}

void rfc2217_wire::collect_answers() {
  // What the program would have received is nobody's now.
  auto forget_received = [this] {
    for (auto& c : in_) c = {};
    in_.clear();
  };
  forget_received();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answers_wait_ms);
  for (bool first = true; link_->connected() && (first || requests_outstanding()); first = false) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!first && left.count() <= 0) break;
    pollfd p{link_->fd(), POLLIN, 0};
    if (::poll(&p, 1, first ? 0 : int(left.count())) <= 0) {
      if (!first) break;
      continue;
    }
    pump(now_us_);
    forget_received();
  }
}

void rfc2217_wire::shut() {
  if (shut_) return;
  shut_ = true;
  if (link_->connected() && agreed()) collect_answers();
  if (link_->connected() && !suspended_) {
    // What the program sent last, then the remote port as the server had it.
    std::string out(held_.view());
    held_.clear();
    if (agreed()) {
      if (break_) out += rfc2217_encode({rfc2217::set_control, break_off});
      for (uint8_t code : format_codes)
        if (found_[code]) out += rfc2217_encode({code, *found_[code]});
      for (control_group g : flow_groups)
        if (auto v = found_control_[size_t(g)]) out += rfc2217_encode({rfc2217::set_control, *v});
    }
    link_->send(out, now_us_);
    explicit_bzero(out.data(), out.size());
  }
  link_->shut();
}

bool rfc2217_wire::receive(pc::rx_char& out, int64_t) {
  if (in_.empty()) return false;
  out = in_.front();
  in_.front() = {};  // no copy left behind in the queue's memory
  in_.pop_front();
  return true;
}

void rfc2217_wire::readable(int64_t now_us) {
  if (link_up(now_us)) pump(now_us);
}

// The one place that reads from the server.
void rfc2217_wire::pump(int64_t now_us) {
  if (in_.size() >= in_limit) return;
  char buf[in_limit];
  size_t n = link_->read(reinterpret_cast<uint8_t*>(buf), sizeof buf, now_us);
  if (n == 0) return;
  std::string data;
  std::vector<telnet_event> events;
  reader_.feed({buf, n}, !options_.remote_refused(telnet::binary), data, events);
  if (now_us - window_start_us_ >= command_window_us) {
    window_start_us_ = now_us;
    window_command_bytes_ = 0;
  }
  window_command_bytes_ += n - data.size();
  if (window_command_bytes_ > command_bytes_limit) {
    notice_user(name() + ": the server sends Telnet commands without end (more than " +
                std::to_string(command_bytes_limit / 1024) + " KiB in a second); the connection is dropped");
    window_command_bytes_ = 0;
    link_->drop(now_us);
    return;
  }
  size_t done = 0;
  for (const auto& e : events) {
    deliver(data, done, e.at);
    handle(e);
  }
  deliver(data, done, data.size());
  // The line's characters are in in_ now; these passing copies are not left behind.
  explicit_bzero(buf, n);
  explicit_bzero(data.data(), data.size());
}

void rfc2217_wire::wipe_spent() {
  link_->wipe_spent();
  held_.wipe_spent();
}

void rfc2217_wire::deliver(const std::string& data, size_t& done, size_t upto) {
  for (; done < upto; ++done) {
    in_.push_back({uint8_t(data[done]), pending_errors_});
    pending_errors_ = 0;
  }
}

void rfc2217_wire::handle(const telnet_event& e) {
  switch (e.command) {
    case telnet::will:
    case telnet::wont:
    case telnet::do_:
    case telnet::dont: {
      const bool was_agreed = agreed();
      std::string out;
      options_.receive(e.command, e.option, out);
      if (!out.empty()) put(out, false);
      if (e.option != telnet::com_port || (e.command != telnet::do_ && e.command != telnet::dont)) break;
      answered_ = true;
      if (!was_agreed && agreed()) com_port_agreed();
      if (e.command == telnet::dont && !refusal_told_) {
        refusal_told_ = true;
        notice_user(name() + ": the server refuses RFC 2217 Com Port Control; the line works as plain Telnet, but "
                    "its speed, format and modem lines cannot be set (the remote port keeps its own)");
      }
      release();  // the data that waited for the answer
      break;
    }
    case telnet::sb:
      if (e.option == telnet::com_port)
        if (auto c = rfc2217_decode(e.payload)) handle_com_port(*c);
      break;
  }
}

// The server answers in order, each request with the value its port took. A request that a
// later one of the same setting replaced before its answer came is no longer what the program
// wants: its answer tells only of a passing state. The answer to a request for the present
// setting is the remote port's own.
void rfc2217_wire::answered(std::deque<uint32_t>& asked, std::optional<uint32_t>& found, uint8_t code,
                            uint32_t value) {
  if (asked.empty()) return;  // news we did not ask for
  uint32_t wanted = asked.front();
  asked.pop_front();
  if (rfc2217_is_request(code, wanted)) {
    if (!found && rfc2217_is_setting(code, value)) found = value;
    return;
  }
  if (asked.empty() && value != wanted)
    notice_user(name() + ": the program asked for " + rfc2217_describe(code, wanted) + "; the remote port took " +
                rfc2217_describe(code, value));
}

void rfc2217_wire::handle_com_port(const rfc2217_command& c) {
  if (c.code < server_offset) return;  // a client's command: not for us to obey
  const uint8_t code = uint8_t(c.code - server_offset);
  switch (code) {
    case set_baudrate:
    case set_datasize:
    case set_parity:
    case set_stopsize:
      answered(asked_[code], found_[code], code, c.value);
      break;
    case rfc2217::set_control:
      if (auto g = group_of(uint8_t(c.value)); g != control_group::none)
        answered(asked_control_[size_t(g)], found_control_[size_t(g)], code, c.value);
      break;
    case notify_modemstate:
      for (const auto& l : rfc2217_modem_steps(lines_.empty() ? seen_ : lines_.back(), uint8_t(c.value)))
        if (lines_.size() < lines_limit) lines_.push_back(l);
      break;
    case notify_linestate: {
      pending_errors_ |= rfc2217_rx_errors(uint8_t(c.value));
      if (pending_errors_ & pc::rx_break) {
        in_.push_back({0, pending_errors_});
        pending_errors_ = 0;
      }
      break;
    }
    case flowcontrol_suspend:
      suspended_ = true;
      break;
    case flowcontrol_resume:
      suspended_ = false;
      release();
      break;
  }
}

}  // namespace host
