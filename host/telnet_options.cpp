// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/telnet_options.h"

#include "host/telnet_codec.h"

namespace host {

telnet_options::telnet_options(std::initializer_list<uint8_t> local, std::initializer_list<uint8_t> remote) {
  for (uint8_t o : local) local_ok_[o] = true;
  for (uint8_t o : remote) remote_ok_[o] = true;
}

void telnet_options::reset() {
  local_.fill(side::off);
  remote_.fill(side::off);
  local_refused_.fill(false);
  remote_refused_.fill(false);
}

void telnet_options::ask_local(uint8_t option, std::string& out) {
  if (local_[option] != side::off) return;
  local_[option] = side::asked;
  out += telnet_negotiation(telnet::will, option);
}

void telnet_options::ask_remote(uint8_t option, std::string& out) {
  if (remote_[option] != side::off) return;
  remote_[option] = side::asked;
  out += telnet_negotiation(telnet::do_, option);
}

// The server asks a side on or off (or answers our request); yes and no are our replies.
void telnet_options::answer(std::array<side, 256>& sides, const std::array<bool, 256>& wanted, uint8_t option,
                            bool enable, uint8_t yes, uint8_t no, std::array<bool, 256>& refused,
                            std::string& out) {
  side& s = sides[option];
  if (enable) {
    refused[option] = false;
    if (s == side::asked) {
      s = side::on;  // the answer to our request
    } else if (s == side::off) {
      s = wanted[option] ? side::on : side::off;
      out += telnet_negotiation(wanted[option] ? yes : no, option);
    }
  } else {
    if (s == side::asked) refused[option] = true;
    if (s == side::on) out += telnet_negotiation(no, option);
    s = side::off;
  }
}

void telnet_options::receive(uint8_t verb, uint8_t option, std::string& out) {
  switch (verb) {
    case telnet::do_:
    case telnet::dont:
      answer(local_, local_ok_, option, verb == telnet::do_, telnet::will, telnet::wont, local_refused_, out);
      break;
    case telnet::will:
    case telnet::wont:
      answer(remote_, remote_ok_, option, verb == telnet::will, telnet::do_, telnet::dont, remote_refused_, out);
      break;
  }
}

}  // namespace host
