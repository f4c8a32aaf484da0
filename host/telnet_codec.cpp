// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/telnet_codec.h"

namespace host {

using namespace telnet;

void telnet_reader::feed(std::string_view bytes, bool binary, std::string& data, std::vector<telnet_event>& events) {
  const size_t start = data.size();
  auto event = [&](uint8_t command, uint8_t option, std::string payload) {
    events.push_back({command, option, std::move(payload), data.size() - start});
  };
  // The byte after an IAC.
  auto command = [&](uint8_t b) {
    state_ = state::data;
    if (b == iac) {
      data.push_back(char(b));
    } else if (b >= will) {
      command_ = b;
      state_ = state::option;
    } else if (b == sb) {
      state_ = state::sub_option;
    } else {
      event(b, 0, {});
    }
  };
  auto keep = [&](uint8_t b) {
    if (sub_.size() < subnegotiation_limit)
      sub_.push_back(char(b));
    else
      sub_overflow_ = true;
  };
  for (char c : bytes) {
    const uint8_t b = uint8_t(c);
    switch (state_) {
      case state::cr:
        state_ = state::data;
        if (b == 0) break;  // CR NUL is a bare CR
        [[fallthrough]];
      case state::data:
        if (b == iac) {
          state_ = state::command;
        } else {
          data.push_back(char(b));
          if (b == '\r' && !binary) state_ = state::cr;
        }
        break;
      case state::command:
        command(b);
        break;
      case state::option:
        event(command_, b, {});
        state_ = state::data;
        break;
      case state::sub_option:
        sub_option_ = b;
        sub_.clear();
        sub_overflow_ = false;
        state_ = state::sub;
        break;
      case state::sub:
        if (b == iac)
          state_ = state::sub_iac;
        else
          keep(b);
        break;
      case state::sub_iac:
        if (b == iac) {
          state_ = state::sub;
          keep(b);
        } else if (b == se) {
          state_ = state::data;
          if (!sub_overflow_) event(sb, sub_option_, sub_);
        } else {
          // Another command inside a subnegotiation: the server lost track. The
          // subnegotiation is dropped and the command taken as one of its own.
          command(b);
        }
        break;
    }
  }
}

void telnet_put(uint8_t ch, bool binary, std::string& out) {
  out.push_back(char(ch));
  if (ch == iac) out.push_back(char(iac));
  if (ch == '\r' && !binary) out.push_back('\0');
}

std::string telnet_negotiation(uint8_t verb, uint8_t option) {
  return {char(iac), char(verb), char(option)};
}

std::string telnet_subnegotiation(uint8_t option, std::string_view payload) {
  std::string out{char(iac), char(sb), char(option)};
  for (char c : payload) {
    out.push_back(c);
    if (uint8_t(c) == iac) out.push_back(c);
  }
  out.push_back(char(iac));
  out.push_back(char(se));
  return out;
}

}  // namespace host
