// SPDX-License-Identifier: GPL-2.0-or-later
// COM1..COM4 from the environment: what each value means and what opening it gives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/com_mapping.h"

namespace {

using host::com_kind;
using host::com_setting;

struct parse_case {
  int n;
  const char* value;  // nullptr: unset
  com_setting expected;
  const char* described;
};

const parse_case parse_cases[] = {
    {1, nullptr, {com_kind::device, "/dev/ttyS0", true, ""}, "COM1 (unset: /dev/ttyS0)"},
    {4, nullptr, {com_kind::device, "/dev/ttyS3", true, ""}, "COM4 (unset: /dev/ttyS3)"},
    {2, "/dev/ttyUSB0", {com_kind::device, "/dev/ttyUSB0", false, ""}, "COM2=/dev/ttyUSB0"},
    {1, "/dev/ttyS0", {com_kind::device, "/dev/ttyS0", false, ""}, "COM1=/dev/ttyS0"},
    {3, "none", {com_kind::none, "", false, ""}, "COM3=none"},
    {3, "", {com_kind::none, "", false, ""}, "COM3=none"},
    {1, "sim", {com_kind::sim, "", false, ""}, "COM1=sim"},
    {2, "sim:remote,noecho", {com_kind::sim, "remote,noecho", false, ""}, "COM2=sim:remote,noecho"},
    // A message names the mapping without its password, misspelt or not.
    {1, "sim:password=4242,", {com_kind::sim, "password=4242,", false, ""}, "COM1=sim:password=***,"},
    {1, "sim:echo-delay=x,PassWord=ab,pasword=cd", {com_kind::sim, "echo-delay=x,PassWord=ab,pasword=cd", false, ""},
     "COM1=sim:echo-delay=x,PassWord=***,pasword=***"},
    {1, "tcp:localhost:2001", {com_kind::tcp, "localhost:2001", false, ""}, "COM1=tcp:localhost:2001"},
    {4, "tcp:[::1]:3000", {com_kind::tcp, "[::1]:3000", false, ""}, "COM4=tcp:[::1]:3000"},
    {3, "rfc2217:[::1]:2001", {com_kind::rfc2217, "[::1]:2001", false, ""}, "COM3=rfc2217:[::1]:2001"},
    {2, "rfc2217:host", {com_kind::invalid, "rfc2217:host", false, "expected rfc2217:HOST:PORT with a port from 1 to 65535"},
     "COM2=rfc2217:host"},
    {2, "tcp:localhost", {com_kind::invalid, "tcp:localhost", false, "expected tcp:HOST:PORT with a port from 1 to 65535"},
     "COM2=tcp:localhost"},
    {2, "tcp:host:70000", {com_kind::invalid, "tcp:host:70000", false, "expected tcp:HOST:PORT with a port from 1 to 65535"},
     "COM2=tcp:host:70000"},
    {1, "simulator", {com_kind::device, "simulator", false, ""}, "COM1=simulator"},
};

TEST(com_mapping, values_and_their_meaning) {
  for (const auto& c : parse_cases) {
    SCOPED_TRACE(std::string("COM") + std::to_string(c.n) + "=" + (c.value ? c.value : "(unset)"));
    com_setting s = host::com_parse(c.n, c.value);
    EXPECT_EQ(s.kind, c.expected.kind);
    EXPECT_EQ(s.target, c.expected.target);
    EXPECT_EQ(s.by_default, c.expected.by_default);
    EXPECT_EQ(s.problem, c.expected.problem);
    EXPECT_EQ(host::com_describe(c.n, s), c.described);
  }
}

TEST(com_mapping, standard_bases_and_lines) {
  const host::com_resources expected[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
  for (int i = 0; i < host::com_ports; ++i) {
    EXPECT_EQ(host::com_standard[i].base, expected[i].base) << i;
    EXPECT_EQ(host::com_standard[i].irq, expected[i].irq) << i;
  }
}

// A wire that only says which options it was made with.
class named_wire : public pc::peer_wire {
 public:
  explicit named_wire(std::string n) : name_(std::move(n)) {}
  std::string name() const override { return name_; }
  void transmit(uint8_t, int64_t) override {}
  bool receive(pc::rx_char&, int64_t) override { return false; }

 private:
  std::string name_;
};

TEST(com_mapping, opening_gives_a_wire_no_port_or_a_reason) {
  std::string seen_options;
  host::sim_factory make_sim = [&](const std::string& options, std::string& error) -> std::unique_ptr<pc::wire> {
    seen_options = options;
    if (options == "broken") {
      error = "unknown option broken";
      return nullptr;
    }
    return std::make_unique<named_wire>("sim " + options);
  };
  std::string error;

  EXPECT_FALSE(host::com_open(host::com_parse(1, "none"), make_sim, error));
  EXPECT_EQ(error, "");

  auto sim = host::com_open(host::com_parse(1, "sim:base"), make_sim, error);
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->name(), "sim base");
  EXPECT_EQ(seen_options, "base");

  EXPECT_FALSE(host::com_open(host::com_parse(1, "sim:broken"), make_sim, error));
  EXPECT_EQ(error, "unknown option broken");
  EXPECT_FALSE(host::com_open(host::com_parse(1, "sim"), nullptr, error));
  EXPECT_EQ(error, "this program has no simulated station");

  EXPECT_FALSE(host::com_open(host::com_parse(2, "tcp:nohost"), make_sim, error));
  EXPECT_EQ(error, "expected tcp:HOST:PORT with a port from 1 to 65535");

  EXPECT_FALSE(host::com_open(host::com_parse(2, "/nonexistent/ttyUSB0"), make_sim, error));
  EXPECT_EQ(error, "No such file or directory");

  // Unset COMn: a device that is missing or is not a UART is simply no port.
  EXPECT_FALSE(host::com_open({com_kind::device, "/nonexistent/ttyS0", true, ""}, make_sim, error));
  EXPECT_EQ(error, "");
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  EXPECT_FALSE(host::com_open({com_kind::device, name, true, ""}, make_sim, error));
  EXPECT_EQ(error, "");
  // Named explicitly, the same pty is a port.
  auto pty = host::com_open(host::com_parse(3, name), make_sim, error);
  EXPECT_TRUE(pty) << error;
  EXPECT_EQ(pty ? pty->name() : "", name);
  pty.reset();
  close(master);
  close(slave);
}

TEST(com_mapping, a_refused_server_is_a_reason) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  for (std::string kind : {"tcp:", "rfc2217:"}) {
    std::string value = kind + "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    std::string error;
    EXPECT_FALSE(host::com_open(host::com_parse(4, value.c_str()), nullptr, error)) << value;
    EXPECT_EQ(error, "Connection refused") << value;
  }
  close(s);
}


// A port left without a wire and without an error of its own: the reason names the variable,
// what it holds and how to map it; a mapping that fails says why itself, so it has none.
TEST(com_mapping, an_unmapped_port_says_why_and_how_to_map_it) {
  auto how = [](const char* var) {
    return std::string(". Map it to a serial device (") + var +
           "=/dev/ttyUSB0), to sim (the simulated station) or to tcp:HOST:PORT; \"term --list\" shows the serial "
           "devices.";
  };
  struct reason_case {
    int n;
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const reason_case cases[] = {
      {1, nullptr, "COM1 is unset, and /dev/ttyS0 is not a real UART free to take" + how("COM1")},
      {2, "none", "COM2 is set to \"none\" (or empty): the port is switched off" + how("COM2")},
      {2, "", "COM2 is set to \"none\" (or empty): the port is switched off" + how("COM2")},
      {1, "/dev/ttyUSB0", ""},
      {1, "sim", ""},
      {3, "tcp:localhost", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::com_unmapped_reason(c.n, host::com_parse(c.n, c.value)), c.expected)
        << "COM" << c.n << "=" << (c.value ? c.value : "(unset)");
}

}  // namespace
