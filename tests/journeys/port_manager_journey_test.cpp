// SPDX-License-Identifier: GPL-2.0-or-later
// The RFC 2217 wire and term against a server nobody here wrote: pyserial's PortManager with a
// fake port that logs what is set on it, a modem whose carrier follows DTR. What counts is
// what the port was given: its speed, data bits, parity and stop bits, DTR, RTS and break.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/rfc2217_wire.h"
#include "host/user_notice.h"
#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;

constexpr const char* key_alt_h = "\x1b" "h";
constexpr const char* key_alt_p = "\x1b" "p";

// The lines of the log after the first n that hold want in that order (others may come
// between); empty when they do not all come.
bool holds_in_order(const std::vector<std::string>& log, size_t n, const std::vector<std::string>& want) {
  auto at = log.begin() + std::min(n, log.size());
  for (const auto& w : want) {
    at = std::find(at, log.end(), w);
    if (at == log.end()) return false;
    ++at;
  }
  return true;
}

// The last value set on the port's name in the log, or "" when none was.
std::string last_set(const std::vector<std::string>& log, const std::string& name) {
  const std::string prefix = "set " + name + " ";
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->starts_with(prefix)) return it->substr(prefix.size());
  return {};
}

// The line data the port was sent after the first n lines of the log, in hexadecimal.
std::string data_after(const std::vector<std::string>& log, size_t n) {
  std::string hex;
  for (size_t i = n; i < log.size(); ++i)
    if (log[i].starts_with("data ")) hex += log[i].substr(5);
  return hex;
}

std::string joined(const std::vector<std::string>& log) {
  std::string s;
  for (const auto& l : log) s += l + "\n";
  return s;
}

::testing::AssertionResult wait_log(const port_manager& server, size_t n, const std::vector<std::string>& want,
                                    int timeout_ms = 5000) {
  test::deadline limit(timeout_ms);
  while (!holds_in_order(server.log(), n, want)) {
    if (limit.passed()) return ::testing::AssertionFailure() << "the port's log:\n" << joined(server.log()) << server.output();
    server.wait_for_log(limit.left_ms());
  }
  return ::testing::AssertionSuccess();
}

// The wire fed real time to read until the UART would read lines that satisfy done.
bool wait_lines(host::rfc2217_wire& wire, const std::function<bool(const pc::modem_lines&)>& done) {
  return feed_wire(wire, [&] { return done(wire.modem()); });
}

TEST(port_manager_journey, the_wire_gives_the_port_every_setting) {
  port_manager server;
  ASSERT_TRUE(server.ok()) << server.problem();
  const size_t told_before = host::notices_told().size();
  std::string error;
  auto wire = host::rfc2217_wire::open(server.target(), error);
  ASSERT_TRUE(wire) << error;
  ASSERT_TRUE(feed_wire(*wire, [&] { return wire->agreed(); })) << "the server agrees to Com Port Control";

  struct format_case {
    pc::line_format format;
    std::vector<std::string> port;
  };
  const format_case formats[] = {
      {{9600, 7, 'E', 1}, {"set baudrate 9600", "set bytesize 7", "set parity E", "set stopbits 1"}},
      {{115200, 8, 'O', 2}, {"set baudrate 115200", "set bytesize 8", "set parity O", "set stopbits 2"}},
      {{1200, 5, 'M', 2}, {"set baudrate 1200", "set bytesize 5", "set parity M", "set stopbits 1.5"}},
      {{300, 6, 'S', 1}, {"set baudrate 300", "set bytesize 6", "set parity S", "set stopbits 1"}},
      {{4800, 8, 'N', 1}, {"set baudrate 4800", "set bytesize 8", "set parity N", "set stopbits 1"}},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.port[0]);
    const size_t n = server.log().size();
    wire->set(f.format);
    EXPECT_TRUE(wait_log(server, n, f.port));
  }

  size_t n = server.log().size();
  wire->set(pc::line_control{true, false});
  EXPECT_TRUE(wait_log(server, n, {"set dtr True", "set rts False"}));
  EXPECT_TRUE(wait_lines(*wire, [](const pc::modem_lines& l) { return l.dcd && l.cts && l.dsr; }))
      << "the carrier came with DTR";
  n = server.log().size();
  wire->set(pc::line_control{true, true});
  wire->set(pc::line_break{true});
  wire->set(pc::line_break{false});
  EXPECT_TRUE(wait_log(server, n, {"set rts True", "set break_condition True", "set break_condition False"}));
  n = server.log().size();
  wire->set(pc::line_control{false, true});
  EXPECT_TRUE(wait_log(server, n, {"set dtr False"}));
  EXPECT_TRUE(wait_lines(*wire, [](const pc::modem_lines& l) { return !l.dcd && l.cts && l.dsr; }))
      << "the carrier went with DTR";
  EXPECT_EQ(last_set(server.log(), "rts"), "True") << "RTS stays as it was";

  const auto& told = host::notices_told();
  EXPECT_EQ(std::vector<std::string>(told.begin() + std::min(told_before, told.size()), told.end()),
            std::vector<std::string>{})
      << "the port took everything as asked";
}

TEST(port_manager_journey, term_raises_dtr_and_alt_h_hangs_up_on_the_carrier) {
  port_manager server;
  ASSERT_TRUE(server.ok()) << server.problem();
  session t(faults::in_pty("term", "rfc2217:" + server.target()), {"Invalid parameters", "Modem does not respond"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  ASSERT_TRUE(wait_log(server, 0,
                       {"connection 1", "set baudrate 4800", "set bytesize 8", "set parity N", "set stopbits 1"}))
      << "term's own 4800N81";
  ASSERT_TRUE(wait_log(server, 0, {"set dtr True"}));
  ASSERT_TRUE(wait_log(server, 0, {"set rts True"}));
  EXPECT_EQ(last_set(server.log(), "dtr"), "True") << "DTR up at the start";

  // Alt-H: DTR down, the carrier goes with it, DTR up again at once; no escape, no ATH0.
  size_t n = server.log().size();
  t.keys(key_alt_h);
  ASSERT_TRUE(wait_log(server, n, {"set dtr False", "set dtr True"}));
  // Longer than the carrier wait and the guard time before the escape would be.
  t.pty().pump(3000);
  auto log = server.log();
  EXPECT_EQ(data_after(log, n), "") << "nothing sent: the carrier ended the hang-up\n" << joined(log);
  EXPECT_EQ(last_set(log, "dtr"), "True");

  // Alt-P: the new format reaches the port.
  n = server.log().size();
  t.keys(key_alt_p);
  ASSERT_TRUE(t.wait_text("Enter parameters"));
  t.keys("9600e71\r");
  EXPECT_TRUE(wait_log(server, n, {"set baudrate 9600", "set bytesize 7", "set parity E", "set stopbits 1"}));

  // Typed characters are line data.
  n = server.log().size();
  t.keys("AT\r");
  test::deadline limit(5000);
  while (data_after(server.log(), n).size() < 6 && !limit.passed()) t.pty().pump(20);
  EXPECT_EQ(data_after(server.log(), n), "41540d");

  n = server.log().size();
  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  EXPECT_TRUE(wait_log(server, n, {"set dtr False"})) << "the line let go";
  EXPECT_EQ(t.notices(), std::set<std::string>{});
  const std::string& out = t.pty().raw_output();
  const size_t told = out.find("the remote port took");
  EXPECT_EQ(told, std::string::npos) << out.substr(std::min(told, out.size()));
}

}  // namespace
