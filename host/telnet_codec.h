// SPDX-License-Identifier: GPL-2.0-or-later
// The Telnet byte stream (RFC 854, 856, 858): splitting what a server sends into line data
// and Telnet commands, and building what a client sends. Pure: no I/O, no clock.
//
// Principles of operation. telnet_reader is a state machine fed any number of bytes at a
// time (a command may be cut anywhere between two reads). IAC IAC is one 0xFF of data; IAC
// with WILL, WONT, DO or DONT and an option is a negotiation; IAC SB option ... IAC SE a
// subnegotiation, its payload undoubled (bounded: a longer one is dropped); any other IAC
// command (NOP, GA, BRK, AYT...) is an event with no option. Each event records where in the
// data it came, so what it says can be applied to the right character. Without BINARY the
// stream is NVT text, where CR is sent as CR NUL: the reader drops that NUL and telnet_put
// adds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

namespace telnet {
constexpr uint8_t se = 240, nop = 241, sb = 250, will = 251, wont = 252, do_ = 253, dont = 254, iac = 255;
constexpr uint8_t binary = 0, echo = 1, suppress_go_ahead = 3, com_port = 44;
constexpr size_t subnegotiation_limit = 256;
}  // namespace telnet

struct telnet_event {
  uint8_t command = 0;  // will, wont, do_, dont, sb, or another IAC command
  uint8_t option = 0;   // negotiations and subnegotiations
  std::string payload;  // subnegotiations: what came between the option and IAC SE
  size_t at = 0;        // how many data bytes of this feed came before it
  bool operator==(const telnet_event&) const = default;
};

class telnet_reader {
 public:
  // Appends the line data in bytes to data and the Telnet commands to events (at counts
  // from data's size on entry). binary: the server sends in BINARY (no CR NUL).
  void feed(std::string_view bytes, bool binary, std::string& data, std::vector<telnet_event>& events);
  // Forgets anything half read (a new connection).
  void reset() { *this = telnet_reader{}; }

 private:
  enum class state : uint8_t { data, cr, command, option, sub_option, sub, sub_iac };
  state state_ = state::data;
  uint8_t command_ = 0;
  uint8_t sub_option_ = 0;
  bool sub_overflow_ = false;
  std::string sub_;
};

// One data byte as a client sends it: IAC doubled, and CR followed by NUL outside BINARY.
void telnet_put(uint8_t ch, bool binary, std::string& out);
// IAC verb option.
std::string telnet_negotiation(uint8_t verb, uint8_t option);
// IAC SB option payload IAC SE, with any IAC in the payload doubled.
std::string telnet_subnegotiation(uint8_t option, std::string_view payload);

}  // namespace host
