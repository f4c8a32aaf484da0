// SPDX-License-Identifier: GPL-2.0-or-later
// The TCP connection under the network serial wires (raw tcp: and rfc2217:).
//
// Principles of operation. open() resolves the target and connects, waiting a bounded time;
// after that nothing blocks. The socket is non-blocking with TCP_NODELAY, so every byte
// leaves at once, and sends use MSG_NOSIGNAL: a connection the server has closed is an error
// to handle, not a SIGPIPE. Any failed send or receive, or the server closing, drops the
// connection; the link then connects again by itself when step() finds the retry due
// (next_step_us() says when that is). The
// wait before a retry is 1 s, doubled (up to 30 s) every time a connection is closed before it
// lasted a minute or a retry is refused, so two programs that a server lets take the port
// from each other stop fighting over it, and a server that refuses or resets every connection
// is not asked every second; a connection that lasted resets it to 1 s. The user is told (once
// each) that the server closed or refused the connection; a connection closed within a second
// of being made was closed at once (the server would not have it), and when that happens
// several times in a row the user is told that the server keeps dropping the line. Each new
// connection counts up session(), so the wire above knows when to set the far end up again.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/write_queue.h"

namespace host {

class tcp_link {
 public:
  static constexpr int64_t first_retry_us = 1000000;
  static constexpr int64_t longest_retry_us = 30000000;
  // A connection closed sooner than this after it was made was closed at once.
  static constexpr int64_t at_once_us = 1000000;
  // A connection that lasted this long brings the wait before a retry back to the first.
  static constexpr int64_t lasting_us = 60000000;
  // How often a connect under way is looked at again.
  static constexpr int64_t connect_check_us = 10000;

  // Connections closed at once in a row before the user is told the server keeps doing so.
  static constexpr int drops_told = 3;

  // target is "HOST:PORT" ("[v6-address]:PORT" for a literal IPv6 address). Waits up to
  // timeout_ms for the connection; nullptr with a reason ("Connection refused") otherwise.
  // scheme ("tcp", "rfc2217") names the mapping in the error for a target of the wrong form
  // and in what the user is told.
  static std::unique_ptr<tcp_link> open(const std::string& scheme, const std::string& target, std::string& error,
                                        int timeout_ms);
  ~tcp_link();
  tcp_link(const tcp_link&) = delete;
  tcp_link& operator=(const tcp_link&) = delete;

  // Brings the connection up to machine time now_us: a retry started when due, one under way
  // looked at without waiting. True when connected.
  bool step(int64_t now_us);
  // When step() next has something to do by itself (a retry due, a connect under way to look
  // at), INT64_MAX while connected or shut: a wire that is read only when poll says so must
  // still be stepped to come back.
  int64_t next_step_us() const;
  bool connected() const { return connected_; }
  // The socket while connected, else -1.
  int fd() const { return connected_ ? fd_ : -1; }
  // Counts the connections made; a change means a new one, with nothing sent on it yet.
  uint64_t session() const { return session_; }
  // The wait before a retry, as it stands: 1 s, then twice as long for each further
  // connection in a row that was closed before it lasted or refused, up to 30 s.
  int64_t retry_us() const;

  // Queues bytes (the queue is bounded: what overflows a stalled connection is lost, as on a
  // line with nobody listening) and sends what the socket takes now.
  void send(std::string_view bytes, int64_t now_us);
  bool output_queued() const { return !out_.empty(); }
  // Reads what has arrived, up to size bytes; 0 when nothing has (or the connection dropped).
  size_t read(uint8_t* buf, size_t size, int64_t now_us);
  // Zeroes what the output queue keeps of bytes already sent.
  void wipe_spent() { out_.wipe_spent(); }
  // Sends what is queued, then closes for good.
  void shut();
  // Closes the connection now, as the server closing it at once would (a server that has to
  // be let go): the retry waits as after that.
  void drop(int64_t now_us);

 private:
  tcp_link(std::string name, int fd, const sockaddr_storage& address, socklen_t length);
  void flush(int64_t now_us);
  void lost(int64_t now_us);
  // A connection closed before it lasted or a retry that failed (what says which to the
  // user, unless it is empty), at now_us.
  void dropped(const std::string& what, int64_t now_us);
  void made(int64_t now_us);
  void close_socket();

  std::string name_;  // "tcp:HOST:PORT", as the user mapped it
  int fd_ = -1;
  bool connected_ = false;
  bool shut_ = false;
  sockaddr_storage address_{};
  socklen_t address_length_ = 0;
  uint64_t session_ = 1;
  int64_t made_us_ = -1;  // machine time the connection was made; -1 until a call tells it
  int quick_closes_ = 0;    // connections in a row closed before they lasted, or refused
  int closes_at_once_ = 0;  // connections in a row closed at once
  int64_t next_attempt_us_ = 0;
  int64_t next_check_us_ = 0;  // a connect under way is looked at again at this time
  write_queue out_;
};

// Split "HOST:PORT" or "[HOST]:PORT"; false when it is not of that form or the port is not
// 1..65535.
bool tcp_split_target(const std::string& target, std::string& host_name, std::string& port);

}  // namespace host
