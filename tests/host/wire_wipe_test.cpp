// SPDX-License-Identifier: GPL-2.0-or-later
// Once a password has gone out to the station and come back as its echo, one wipe of the
// machine, pc::wipe_spent(), leaves no copy of it in the buffers of any wire: the read buffers
// and output queues of a tty, a raw TCP and an RFC 2217 wire, each at a port as boot builds it
// (com_port_wire, with every layer it puts between the UART and the line). The buffers are
// scanned byte by byte; what still waits stays.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/com_mapping.h"
#include "host/rfc2217_wire.h"
#include "host/read_buffer.h"
#include "host/tcp_wire.h"
#include "host/tty_wire.h"
#include "host/waitable_fd.h"
#include "host/write_queue.h"
#include "pc/uart.h"
#include "tests/host/rfc2217_server.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr std::string_view secret = "Qz7xKw";

// Whether memory holds `length` characters of the secret in a row: a piece of it is as bad as
// the whole.
bool holds_piece(const void* memory, size_t size, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (size_t at = 0; at + length <= size; ++at)
    for (size_t i = 0; i + length <= secret.size(); ++i)
      if (std::equal(bytes + at, bytes + at + length, secret.begin() + long(i),
                     [](unsigned char a, char b) { return a == uint8_t(b); }))
        return true;
  return false;
}

// A buffer is scanned for pieces of two characters. A whole wire is scanned for pieces of
// three: beside its buffers it holds times, counters and addresses, whose bytes match some
// two characters of the secret by chance about once in 300 runs, and three about once in
// millions.
template <class T>
bool holds_piece(const T& object) {
  return holds_piece(&object, sizeof object, 3);
}
bool holds_piece(const host::read_buffer& in) { return holds_piece(&in, sizeof in, 2); }
bool holds_piece(const host::write_queue& out) { return holds_piece(&out, sizeof out, 2); }

TEST(host_buffers, a_wipe_zeroes_what_was_passed_on_and_keeps_what_waits) {
  host::read_buffer in;
  auto fill = [&](std::string_view bytes) {
    std::span<uint8_t> room = in.room();
    ASSERT_GE(room.size(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), room.begin());
    in.filled(bytes.size());
  };
  fill(std::string(secret) + "ab");
  for (size_t i = 0; i < secret.size(); ++i) in.take();
  fill("cd");  // the read behind what waits moves it to the front, over part of the secret
  ASSERT_TRUE(holds_piece(in)) << "the secret's copy is there to be found";
  in.wipe_spent();
  EXPECT_FALSE(holds_piece(in));
  std::string waiting;
  while (!in.empty()) waiting += char(in.take());
  EXPECT_EQ(waiting, "abcd");

  host::write_queue out;
  ASSERT_TRUE(out.append(secret));
  size_t room = secret.size() - 2;  // the descriptor takes part of it, then nothing more
  auto write_some = [&](const char*, size_t n) -> ssize_t {
    if (room == 0) {
      errno = EAGAIN;
      return -1;
    }
    n = std::min(n, room);
    room -= n;
    return ssize_t(n);
  };
  EXPECT_TRUE(out.drain(write_some));
  out.wipe_spent();
  EXPECT_EQ(out.view(), secret.substr(secret.size() - 2)) << "what waits stays";
  room = 2;
  EXPECT_TRUE(out.drain(write_some));
  ASSERT_TRUE(holds_piece(out));
  out.wipe_spent();
  EXPECT_FALSE(holds_piece(out));
  EXPECT_TRUE(out.empty());
}

// A loopback listener and the connection it accepted: a raw TCP serial server that echoes.
struct tcp_echo {
  int listener = -1, peer = -1;
  std::string target;
  tcp_echo() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      target = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  }
  ~tcp_echo() {
    if (peer >= 0) close(peer);
    close(listener);
  }
  bool accept_one() {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return peer >= 0;
  }
};

// Reads from fd until want bytes have come or a deadline passes.
std::string read_from(int fd, size_t want) {
  std::string got;
  for (int tries = 0; tries < 100 && got.size() < want; ++tries) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  }
  return got;
}

// Takes count characters from the wire, reading when poll says so, as the UART does.
std::string receive_from(pc::wire& w, size_t count) {
  std::string got;
  for (int tries = 0; tries < 200 && got.size() < count; ++tries) {
    pc::rx_char c;
    if (w.receive(c, pc::now_us())) {
      got += char(c.value);
      continue;
    }
    pollfd p{host::waitable_fd(w.outlook().watch), POLLIN, 0};
    if (p.fd >= 0 && poll(&p, 1, 10) > 0) w.readable(pc::now_us());
  }
  return got;
}

// The wire of kind W under the layers over it, nullptr if there is none.
template <class W>
W* found_in(pc::wire* w) {
  while (w && !dynamic_cast<W*>(w)) {
    auto* layer = dynamic_cast<pc::forwarding_wire*>(w);
    w = layer ? &layer->inner() : nullptr;
  }
  return dynamic_cast<W*>(w);
}

class wire_wipe_test : public test::machine_test {
 protected:
  // The wire boot builds for COMn=value at COMn's standard base, opened by a register access as
  // a program's first one opens it; the wire of kind W in it.
  template <class W>
  W* attach(int n, const std::string& value) {
    std::string error;
    std::unique_ptr<pc::wire> port = host::com_port_wire(host::com_parse(n, value.c_str()), nullptr, nullptr, error);
    EXPECT_TRUE(port) << value << ": " << error;
    if (!port) return nullptr;
    pc::wire* outer = port.get();
    const host::com_resources& at = host::com_standard[n - 1];
    pc::attach_uart(at.base, at.irq, pc::uart_kind::u16550, std::move(port));
    pc::inp(uint16_t(at.base + pc::uart_lsr));
    return found_in<W>(outer);
  }
};

TEST_F(wire_wipe_test, the_machines_wipe_leaves_no_copy_of_the_password_in_any_wire) {
  // The tty's far end: a pty whose master the test holds.
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  tcp_echo raw;
  ASSERT_FALSE(raw.target.empty());
  test::rfc2217_server server;

  auto* tty = attach<host::tty_wire>(1, name);
  auto* tcp = attach<host::tcp_wire>(2, "tcp:" + raw.target);
  auto* rfc = attach<host::rfc2217_wire>(3, "rfc2217:" + server.target());
  ASSERT_TRUE(tty && tcp && rfc);
  ASSERT_TRUE(raw.accept_one());
  // The RFC 2217 wire's data waits for the server's answer to its offer: read until it came.
  for (int tries = 0; tries < 200 && !rfc->agreed(); ++tries) {
    pollfd p{host::waitable_fd(rfc->outlook().watch), POLLIN, 0};
    if (p.fd >= 0 && poll(&p, 1, 10) > 0) rfc->readable(pc::now_us());
  }
  ASSERT_TRUE(rfc->agreed());

  // The password goes out on every line and comes back as the echo, with a byte behind it that
  // the program has not taken yet.
  const std::string echo = std::string(secret) + "!";
  for (pc::wire* w : std::initializer_list<pc::wire*>{tty, tcp, rfc})
    for (char ch : secret) w->transmit(uint8_t(ch), pc::now_us());
  EXPECT_EQ(read_from(master, secret.size()), secret);
  EXPECT_EQ(read_from(raw.peer, secret.size()), secret);
  ASSERT_TRUE(server.wait([&] { return server.data() == secret; })) << server.data();
  ASSERT_EQ(write(master, echo.data(), echo.size()), ssize_t(echo.size()));
  ASSERT_EQ(write(raw.peer, echo.data(), echo.size()), ssize_t(echo.size()));
  server.send_raw(echo);
  for (pc::wire* w : std::initializer_list<pc::wire*>{tty, tcp, rfc}) EXPECT_EQ(receive_from(*w, secret.size()), secret);

  // The read buffers hold the echo now, to be found by the scan. (An output queue drained at
  // once keeps only the last character: a piece of two needs no wipe to be gone from it.)
  ASSERT_TRUE(holds_piece(*tty)) << "the tty wire's buffers are there to be scanned";
  ASSERT_TRUE(holds_piece(*tcp));

  pc::wipe_spent();
  EXPECT_FALSE(holds_piece(*tty)) << "the tty wire";
  EXPECT_FALSE(holds_piece(*tcp)) << "the TCP wire";
  EXPECT_FALSE(holds_piece(tcp->link())) << "the TCP wire's connection";
  EXPECT_FALSE(holds_piece(*rfc)) << "the RFC 2217 wire";
  EXPECT_FALSE(holds_piece(rfc->link())) << "the RFC 2217 wire's connection";
  for (pc::wire* w : std::initializer_list<pc::wire*>{tty, tcp, rfc})
    EXPECT_EQ(receive_from(*w, 1), "!") << "what waits stays";

  close(master);
  close(slave);
}

}  // namespace
