// SPDX-License-Identifier: GPL-2.0-or-later
// Telnet option negotiation for a client that wants a fixed set of options (RFC 854, 1143).
//
// Principles of operation. Each option has two sides: ours ("local": WILL/WONT from us,
// DO/DONT from the server) and the server's ("remote": WILL/WONT from it, DO/DONT from us).
// Each side is off, on, or asked for (we sent WILL or DO and wait). A request the server makes
// is answered only when it would change the side's state, and an answer to our own request
// is not answered again, so two parties can never loop. An option that is not on our lists
// is refused on both sides. We never ask to turn an option off.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace host {

class telnet_options {
 public:
  // The options we agree to do ourselves and to let the server do.
  telnet_options(std::initializer_list<uint8_t> local, std::initializer_list<uint8_t> remote);

  // Asks for an option on our side (WILL) or the server's (DO); the bytes go to out.
  void ask_local(uint8_t option, std::string& out);
  void ask_remote(uint8_t option, std::string& out);
  // A WILL, WONT, DO or DONT from the server; any answer goes to out.
  void receive(uint8_t verb, uint8_t option, std::string& out);

  bool local_on(uint8_t option) const { return local_[option] == side::on; }
  bool remote_on(uint8_t option) const { return remote_[option] == side::on; }
  // We asked for the option on our side and the server said DONT.
  bool local_refused(uint8_t option) const { return local_refused_[option]; }
  // We asked the server for the option and it said WONT.
  bool remote_refused(uint8_t option) const { return remote_refused_[option]; }

  // Every side off again, for a new connection.
  void reset();

 private:
  enum class side : uint8_t { off, on, asked };
  static void answer(std::array<side, 256>& sides, const std::array<bool, 256>& wanted, uint8_t option,
                     bool enable, uint8_t yes, uint8_t no, std::array<bool, 256>& refused, std::string& out);
  std::array<bool, 256> local_ok_{}, remote_ok_{};
  std::array<side, 256> local_{}, remote_{};
  std::array<bool, 256> local_refused_{}, remote_refused_{};
};

}  // namespace host
