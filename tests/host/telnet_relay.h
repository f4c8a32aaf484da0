// SPDX-License-Identifier: GPL-2.0-or-later
// A relay on the loopback between a Telnet client and a server, recording what goes each way,
// decoded by a table of its own written from the text of RFC 854 (the Telnet commands), RFC
// 856, 857 and 858 (BINARY, ECHO, SUPPRESS-GO-AHEAD) and RFC 2217 (COM-PORT-OPTION): so a
// test reads what a wire sent, and in which order against what the server said, without
// sharing the wire's own tables.
//
// Principles of operation. It listens on 127.0.0.1 and serves one connection at a time on a
// thread of its own: for each client it connects to the server, and passes every byte on as it
// comes, after logging it. The log is one line per thing seen, in the order the relay saw
// them, with the direction first ("> " from the client, "< " from the server):
//     > WILL COM-PORT-OPTION          a negotiation (RFC 854's verbs, the options' names)
//     < SET-BAUDRATE 2400             a Com Port Control command, named as RFC 2217 does; from
//     > SET-PARITY REQUEST            the server its codes are the client's plus 100, named
//     > SET-CONTROL DTR-ON            the same; a value that asks for the present setting is
//     < FLOWCONTROL-SUSPEND           REQUEST
//     > DATA 41540d                   line data (IAC IAC undoubled), in hexadecimal
//     > NOP                           another Telnet command
// and "connection N" / "closed" around each connection. A Com Port Control command from the
// wrong side reads "SB COM-PORT-OPTION" with its bytes in hexadecimal.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test {

class telnet_relay {
 public:
  // Relays to the server at 127.0.0.1:server_port.
  explicit telnet_relay(int server_port);
  ~telnet_relay();
  telnet_relay(const telnet_relay&) = delete;
  telnet_relay& operator=(const telnet_relay&) = delete;

  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> log() const;
  // Waits until done(log()) holds, up to timeout_ms.
  bool wait(const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms = 5000) const;
  // Bytes to the client as if the server had sent them (logged so). Whatever the client had
  // sent before the call is read and logged first.
  void to_client(const std::string& bytes);

 private:
  // One direction's Telnet stream, decoded as it comes (a command may be cut anywhere).
  struct decoder {
    decoder(std::string p, bool server) : prefix(std::move(p)), from_server(server) {}
    std::string prefix;  // "> " or "< "
    bool from_server = false;
    int state = 0;
    uint8_t verb = 0;
    std::string sub, data;
    void feed(std::string_view bytes, std::vector<std::string>& log);
    void flush_data(std::vector<std::string>& log);
  };
  void serve();
  void pass(int from, int to, decoder& d);
  void inject();

  int listener_ = -1, port_ = 0, server_port_ = 0, wake_[2] = {-1, -1};
  int client_ = -1, server_ = -1;
  bool stop_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> log_;
  std::string injected_;
  int connections_ = 0;
  decoder from_client_{"> ", false}, from_server_{"< ", true};
  std::thread thread_;
};

}  // namespace test
