// SPDX-License-Identifier: GPL-2.0-or-later
// A peer that writes as fast as it can, as a host program on a pty does: its next character is
// always there already. It honours XOFF and XON when asked to, and refuses to go on when the
// machine takes far more than a line could bring without letting time pass (the fault this
// peer is there to catch would otherwise hang the test instead of failing it).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/machine.h"
#include "pc/wire.h"

namespace test {

class flooding_wire : public pc::peer_wire {
 public:
  struct shared {
    bool started = false;      // the peer sends once the test says so
    std::string text;          // what the peer has to send; empty: an endless run of 'x'
    size_t taken = 0;          // characters the line has taken so far
    bool honours_xoff = false;
    bool stopped = false;      // held by an XOFF
    std::string sent;          // what the UART sent the peer
    int64_t last_take_us = -1;
    int same_instant = 0;      // characters taken at last_take_us
  };
  explicit flooding_wire(std::shared_ptr<shared> s) : s_(std::move(s)) {}
  std::string name() const override { return "flood"; }
  void transmit(uint8_t ch, int64_t) override {
    s_->sent.push_back(char(ch));
    if (s_->honours_xoff && ch == xoff) s_->stopped = true;
    if (s_->honours_xoff && ch == xon) s_->stopped = false;
  }
  bool receive(pc::rx_char& out, int64_t now_us) override {
    if (!has_more()) return false;
    if (now_us == s_->last_take_us) {
      if (++s_->same_instant > flood_limit) throw std::runtime_error("the line brought a flood in no time");
    } else {
      s_->last_take_us = now_us;
      s_->same_instant = 1;
    }
    out = pc::rx_char{s_->text.empty() ? uint8_t('x') : uint8_t(s_->text[s_->taken]), 0};
    ++s_->taken;
    return true;
  }
  pc::wire_outlook outlook() const override {
    return {.next_char_us = has_more() ? 0 : pc::no_event, .input_to_come = has_more()};
  }

 private:
  static constexpr uint8_t xon = 0x11, xoff = 0x13;
  static constexpr int flood_limit = 100000;
  bool has_more() const {
    return s_->started && !s_->stopped && (s_->text.empty() || s_->taken < s_->text.size());
  }
  std::shared_ptr<shared> s_;
};

}  // namespace test
