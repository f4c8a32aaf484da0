// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/deferred_wire.h"

#include "pc/machine.h"

namespace host {

deferred_wire::deferred_wire(std::string name, opener open, std::function<void(const std::string&)> failed)
    : name_(std::move(name)), open_(std::move(open)), failed_(std::move(failed)) {}

bool deferred_wire::open(std::string& error) {
  if (inner_) return true;
  error.clear();
  inner_ = open_(error);
  if (inner_) return true;
  if (failed_) failed_(error);
  return false;
}

void deferred_wire::set_format(const pc::line_format& format) {
  if (inner_) inner_->set_format(format);
}

void deferred_wire::set_control(bool dtr, bool rts) {
  if (inner_) inner_->set_control(dtr, rts);
}

pc::modem_lines deferred_wire::modem() { return inner_ ? inner_->modem() : pc::modem_lines{}; }

void deferred_wire::set_break(bool on) {
  if (inner_) inner_->set_break(on);
}

void deferred_wire::transmit(uint8_t ch, int64_t now_us) {
  if (inner_) inner_->transmit(ch, now_us);
}

bool deferred_wire::receive(pc::rx_char& out, int64_t now_us) { return inner_ && inner_->receive(out, now_us); }

int64_t deferred_wire::next_char_us() const { return inner_ ? inner_->next_char_us() : pc::no_event; }
int64_t deferred_wire::step_us() const { return inner_ ? inner_->step_us() : pc::no_event; }

void deferred_wire::step(int64_t now_us) {
  if (inner_) inner_->step(now_us);
}

int deferred_wire::poll_fd() const { return inner_ ? inner_->poll_fd() : -1; }

void deferred_wire::readable(int64_t now_us) {
  if (inner_) inner_->readable(now_us);
}

// What the opened wire buffers and whether its lines can change are its own: the UART paces
// and samples by them.
size_t deferred_wire::buffered() const { return inner_ ? inner_->buffered() : 0; }

bool deferred_wire::modem_fixed() const { return inner_ && inner_->modem_fixed(); }

bool deferred_wire::has_pending_input() const { return inner_ && inner_->has_pending_input(); }

void deferred_wire::wipe_spent() {
  if (inner_) inner_->wipe_spent();
}

}  // namespace host
