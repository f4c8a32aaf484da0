// SPDX-License-Identifier: GPL-2.0-or-later
// The raw TCP wire against a loopback server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/rfc2217_wire.h"
#include "host/tcp_wire.h"
#include "host/user_notice.h"
#include "host/waitable_fd.h"
#include "pc/machine.h"
#include "tests/support/process_helpers.h"

namespace {

using host::tcp_wire;

// A listening socket on 127.0.0.1 and the connection it accepted.
class loopback_server : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(port_); }

  bool accept_peer() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    if (peer_ >= 0) close(peer_);
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  std::string read_peer(size_t count) {
    std::string got;
    for (int tries = 0; tries < 100 && got.size() < count; ++tries) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      ssize_t n = recv(peer_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }

  static std::string receive_some(tcp_wire& w, size_t count, int64_t now_us = 0) {
    std::string got;
    for (int tries = 0; tries < 100 && got.size() < count; ++tries) {
      pc::rx_char c;
      if (w.receive(c, now_us)) {
        EXPECT_EQ(c.errors, 0);
        got += char(c.value);
        continue;
      }
      if (w.outlook().watch.none()) break;
      pollfd p{host::waitable_fd(w.outlook().watch), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) w.readable(now_us);  // as the machine does
    }
    return got;
  }

  // As the machine does at machine time t once the server has closed the connection: the
  // wire read when poll finds it hung up, then its step taken, until it has seen the close.
  static void serve_until_closed(tcp_wire& w, int64_t t) {
    for (test::deadline limit(2000); w.connected() && !limit.passed();) {
      pollfd p{host::waitable_fd(w.outlook().watch), POLLIN, 0};
      if (poll(&p, 1, limit.left_ms()) > 0) w.readable(t);
      w.step(t);
    }
  }

  // Waits until a connect to the closed port_, started after the wire's own, has been refused:
  // the wire shows no descriptor while its connect is under way, and the loopback answers
  // connects in the order they were made.
  bool refusal_seen(const test::deadline& limit) const {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port_));
    bool refused = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == ECONNREFUSED;
    pollfd p{s, POLLOUT, 0};
    if (!refused && poll(&p, 1, limit.left_ms()) == 1) {
      int error = 0;
      socklen_t len = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
      refused = error == ECONNREFUSED;
    }
    close(s);
    return refused;
  }

  // Whether the wire, called at machine time t, connects (the listener then closes the
  // connection at once, and the wire is called at t until it has seen that).
  bool attempt_at(tcp_wire& w, int64_t t) {
    const uint64_t before = w.link().session();
    w.step(t);
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) return false;
    int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    close(peer);
    // The listener holds a connection only once the wire's side of it is made: the next step
    // sees it made.
    w.step(t);
    if (w.link().session() == before) return false;
    serve_until_closed(w, t);
    return !w.connected();
  }

  int listener_ = -1, peer_ = -1;
  int port_ = 0;
};

TEST_F(loopback_server, connections_closed_at_once_make_the_retries_wait_longer) {
  const size_t before = host::notices_told().size();  // an earlier test's notices stay told
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  close(peer_);  // as a server that lets another program take the port does
  peer_ = -1;
  serve_until_closed(*w, 0);
  ASSERT_FALSE(w->connected());
  // Each connection is closed at once: 1 s, 2, 4, 8, 16, then 30 s at most.
  int64_t t = 0;
  for (int64_t wait_s : {1, 2, 4, 8, 16, 30, 30}) {
    SCOPED_TRACE("the retry after " + std::to_string(wait_s) + " s");
    t += wait_s * 1000000;
    EXPECT_FALSE(attempt_at(*w, t - 1000)) << "too soon";
    EXPECT_TRUE(attempt_at(*w, t));
  }
  // A connection that lasts: after it, a second again.
  t += 30000000;
  w->step(t);
  ASSERT_TRUE(accept_peer());
  for (int tries = 0; tries < 200 && !w->connected(); ++tries) w->step(t);
  ASSERT_TRUE(w->connected());
  t += host::tcp_link::lasting_us;
  close(peer_);
  peer_ = -1;
  serve_until_closed(*w, t);
  ASSERT_FALSE(w->connected());
  EXPECT_FALSE(attempt_at(*w, t + 999000));
  EXPECT_TRUE(attempt_at(*w, t + 1000000));
  const std::vector<std::string> all(host::notices_told().begin() + long(before), host::notices_told().end());
  EXPECT_EQ(all, (std::vector<std::string>{
                     w->name() + ": the server closed the connection at once (another client may hold its port); "
                                 "trying again",
                     w->name() + ": the server keeps dropping the line (3 connections in a row closed at once); "
                                 "trying again less and less often, at most every 30 s",
                     w->name() + ": the server closed the connection; trying again",
                 }))
      << "each told once; the connection that lasted was not closed at once";
}

// A program boots before it looks at its port, and the machine's clock has run ahead of the
// real one by then: a connection the server let go while the machine booted was still closed
// at once, on either network wire.
TEST_F(loopback_server, a_connection_closed_before_the_machines_first_look_was_closed_at_once) {
  using opener = std::unique_ptr<pc::wire> (*)(const std::string&, std::string&);
  const std::pair<const char*, opener> wires[] = {
      {"tcp", [](const std::string& t, std::string& e) -> std::unique_ptr<pc::wire> { return tcp_wire::open(t, e); }},
      {"rfc2217",
       [](const std::string& t, std::string& e) -> std::unique_ptr<pc::wire> {
         return host::rfc2217_wire::open(t, e);
       }},
  };
  for (const auto& [what, open] : wires) {
    SCOPED_TRACE(what);
    const size_t before = host::notices_told().size();
    std::string error;
    std::unique_ptr<pc::wire> w = open(target(), error);
    ASSERT_TRUE(w) << error;
    ASSERT_TRUE(accept_peer());
    close(peer_);
    peer_ = -1;
    const int64_t t = 3000000;  // the first look, after the boot
    for (test::deadline limit(2000); w->outlook().step_us == INT64_MAX && !limit.passed();) {
      w->step(t);
      pollfd p{host::waitable_fd(w->outlook().watch), POLLIN, 0};
      if (p.fd >= 0 && poll(&p, 1, limit.left_ms()) > 0) w->readable(t);
    }
    const std::vector<std::string> told(host::notices_told().begin() + long(before), host::notices_told().end());
    EXPECT_EQ(told, std::vector<std::string>{w->name() + ": the server closed the connection at once (another "
                                                         "client may hold its port); trying again"});
    EXPECT_EQ(w->outlook().step_us, t + 1000000) << "tried again a second later";
  }
}

TEST_F(loopback_server, a_send_that_fails_is_a_closed_connection_not_a_signal) {
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  linger reset{1, 0};  // close with a reset: the next sends fail with EPIPE
  setsockopt(peer_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(peer_);
  peer_ = -1;
  // The reset has come once the socket polls readable; the wire is not read, so only the
  // sends can find the connection gone.
  pollfd p{host::waitable_fd(w->outlook().watch), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  for (int i = 0; i < 10 && w->connected(); ++i) w->transmit('x', 0);  // SIGPIPE would end the test here
  EXPECT_FALSE(w->connected());
}

TEST_F(loopback_server, a_line_change_it_cannot_carry_is_told_once) {
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  auto told = [&] {
    const auto& all = host::notices_told();
    return std::count_if(all.begin(), all.end(), [&](const std::string& n) { return n.starts_with(w->name() + ":"); });
  };
  w->set(pc::line_control{false, false});  // the UART's reset state, as it opens the wire
  w->set(pc::line_format{4800, 8, 'N', 1});
  w->set(pc::line_control{true, true});
  w->set(pc::line_format{4800, 8, 'N', 1});
  EXPECT_EQ(told(), 0) << "the first settings are taken as the server's own";
  w->set(pc::line_format{9600, 7, 'E', 1});
  ASSERT_EQ(told(), 1);
  const std::string said = host::notices_told().back();
  EXPECT_NE(said.find("an RFC 2217 listener"), std::string::npos) << said;
  EXPECT_EQ(said.find("rfc2217:" + target()), std::string::npos) << "a raw port is no RFC 2217 listener: " << said;
  w->set(pc::line_control{false, true});
  w->set(pc::line_break{true});
  EXPECT_EQ(told(), 1) << "told once";
}

TEST_F(loopback_server, a_server_that_speaks_telnet_is_told_of_as_a_possible_rfc2217_listener) {
  const size_t before = host::notices_told().size();  // an earlier test's notices stay told
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  const std::string greeting("\xff\xfb\x03\xff\xfd\x2c", 6);  // IAC WILL SGA, IAC DO COM-PORT-OPTION
  ASSERT_EQ(send(peer_, greeting.data(), greeting.size(), 0), ssize_t(greeting.size()));
  EXPECT_EQ(receive_some(*w, greeting.size()), greeting) << "still data to a raw wire";
  const std::vector<std::string> all(host::notices_told().begin() + long(before), host::notices_told().end());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(all[0].find("speaks Telnet"), std::string::npos) << all[0];
  EXPECT_NE(all[0].find("map it as rfc2217:" + target()), std::string::npos) << all[0];
}

TEST_F(loopback_server, carries_bytes_both_ways) {
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  EXPECT_EQ(w->name(), "tcp:" + target());
  const std::string down("Ok\r\n\xff\x00", 6);
  ASSERT_EQ(send(peer_, down.data(), down.size(), 0), ssize_t(down.size()));
  EXPECT_EQ(receive_some(*w, down.size()), down) << "raw bytes: \\377 is not an escape";
  for (char c : std::string("AT\n\r\xff")) w->transmit(uint8_t(c), 0);
  EXPECT_EQ(read_peer(5), "AT\n\r\xff");
}

TEST_F(loopback_server, line_settings_change_nothing_and_lines_read_up) {
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  w->set(pc::line_format{9600, 7, 'E', 2});
  w->set(pc::line_control{false, false});
  w->set(pc::line_break{true});
  EXPECT_EQ(w->modem(), (pc::modem_lines{true, true, true, false}));
  w->transmit('z', 0);
  EXPECT_EQ(read_peer(1), "z") << "a break sends nothing down the connection";
}

TEST_F(loopback_server, reconnects_once_the_server_closed) {
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  ASSERT_TRUE(accept_peer());
  close(peer_);
  peer_ = -1;
  EXPECT_EQ(receive_some(*w, 1, 1000000), "");
  EXPECT_FALSE(w->connected());
  EXPECT_TRUE(w->outlook().watch.none());
  w->transmit('x', 1000000);  // lost: nobody to take it
  pc::rx_char c;
  EXPECT_FALSE(w->receive(c, 1500000));
  w->step(1500000);
  EXPECT_FALSE(w->connected()) << "at most one attempt a second";
  // The wire is read only when poll says so: without a step of its own nothing would try again.
  EXPECT_EQ(w->outlook().step_us, 2000000);
  pollfd p{listener_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "no connection attempted yet";
  // The attempt starts at 2 s and completes on a later call without blocking.
  // The wire shows no descriptor while its connect is under way: the listener becomes readable
  // once the connection is made, and a step after that finds it made.
  w->step(2000000);
  ASSERT_EQ(poll(&p, 1, 2000), 1) << "the attempt reaches the server";
  w->step(2000000);
  ASSERT_TRUE(w->connected());
  EXPECT_EQ(w->outlook().step_us, pc::no_event) << "connected: poll says when to read";
  ASSERT_TRUE(accept_peer());
  w->transmit('y', 2000000);
  EXPECT_EQ(read_peer(1), "y");
}

// A server that goes away (closing the connection, then refusing every new one), after a
// connection it closed at once or after one that had lasted a while (the server was stopped):
// only the first is a connection closed at once, and neither is a server that keeps dropping
// the line, however often it refuses.
class server_gone : public loopback_server, public ::testing::WithParamInterface<int64_t> {};

TEST_P(server_gone, is_asked_less_often_and_told_of) {
  const int64_t lasted_us = GetParam();
  const size_t before = host::notices_told().size();  // an earlier test's notices stay told
  std::string error;
  auto w = tcp_wire::open(target(), error);
  ASSERT_TRUE(w) << error;
  w->step(0);  // made at machine time 0
  ASSERT_TRUE(accept_peer());
  close(peer_);
  peer_ = -1;
  close(listener_);  // and from now on every connection is refused
  listener_ = -1;
  serve_until_closed(*w, lasted_us);
  ASSERT_FALSE(w->connected());
  // Each attempt made when it is due, on machine time, until it has failed.
  std::vector<int64_t> waits;
  int64_t failed_at = lasted_us;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int64_t due = w->outlook().step_us;
    waits.push_back((due - failed_at) / 1000000);
    int64_t t = due;
    w->step(t);
    for (test::deadline limit(2000); w->outlook().step_us - t < 500000 && !limit.passed();) {
      t = w->outlook().step_us;  // a connect under way, looked at again once refused
      ASSERT_TRUE(refusal_seen(limit));
      w->step(t);
    }
    failed_at = t;
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1, 2, 4, 8, 16})) << "as after connections closed before they lasted";
  const std::vector<std::string> all(host::notices_told().begin() + long(before), host::notices_told().end());
  const std::vector<std::string> want{
      w->name() + (lasted_us < host::tcp_link::at_once_us
                       ? ": the server closed the connection at once (another client may hold its port); trying again"
                       : ": the server closed the connection; trying again"),
      w->name() + ": the server refused the connection; trying again",
  };
  EXPECT_EQ(all, want) << "each told once, and no server that keeps dropping the line";
}

// Closed within a second of being made, at the second, and after a few seconds.
INSTANTIATE_TEST_SUITE_P(after, server_gone, ::testing::Values(999999, 1000000, 5000000),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "_ms"; });

TEST(tcp_wire_open, a_refused_connection_is_a_clear_error) {
  // Bound but not listening: connecting to it is refused.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  std::string error;
  EXPECT_FALSE(tcp_wire::open("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), error));
  EXPECT_EQ(error, "Connection refused");
  close(s);
}

TEST(tcp_wire_open, targets_must_be_host_and_port) {
  struct split_case {
    const char* target;
    bool ok;
    const char* host_name;
    const char* port;
  };
  const split_case cases[] = {
      {"localhost:2001", true, "localhost", "2001"},
      {"192.168.1.5:4001", true, "192.168.1.5", "4001"},
      {"[::1]:7000", true, "::1", "7000"},
      {"ser2net.lan:65535", true, "ser2net.lan", "65535"},
      {"localhost", false, "", ""},
      {":2001", false, "", ""},
      {"host:", false, "", ""},
      {"host:0", false, "", ""},
      {"host:65536", false, "", ""},
      {"host:20x1", false, "", ""},
      {"host:-1", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string h, p;
    EXPECT_EQ(host::tcp_split_target(c.target, h, p), c.ok);
    if (c.ok) {
      EXPECT_EQ(h, c.host_name);
      EXPECT_EQ(p, c.port);
    }
  }
  std::string error;
  EXPECT_FALSE(tcp_wire::open("localhost", error));
  EXPECT_EQ(error, "expected tcp:HOST:PORT");
}

}  // namespace
