// SPDX-License-Identifier: GPL-2.0-or-later
// term and the RFC 2217 wire against servers nobody here wrote (pyserial's PortManager and
// ser2net's telnet(rfc2217) accepter), through a relay that records what goes each way as
// RFC 2217 names it: Com Port Control only once the server has agreed to it, the lines set
// once to where the program wants them, the remote port asked for its own settings and left
// with them at the end, and nothing sent while the server has suspended us.
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/rfc2217_wire.h"
#include "tests/faults/programs.h"
#include "tests/host/telnet_relay.h"
#include "tests/journeys/journey.h"

namespace {

using namespace journeys;
using log_lines = std::vector<std::string>;

std::string joined(const log_lines& log) {
  std::string s;
  for (const auto& l : log) s += l + "\n";
  return s;
}

// Where in the log line is first (log.size() when it is not there).
size_t first(const log_lines& log, const std::string& line) {
  return size_t(std::find(log.begin(), log.end(), line) - log.begin());
}

// Whether a line of the log is a Com Port Control command from the client.
bool com_port_from_client(const std::string& l) {
  for (const char* c : {"> SIGNATURE", "> SET-", "> NOTIFY-", "> FLOWCONTROL-", "> PURGE-", "> SB COM-PORT-OPTION"})
    if (l.starts_with(c)) return true;
  return false;
}

// What follows prefix in each line of the log from from on that starts with it, in order.
log_lines values(const log_lines& log, const std::string& prefix, size_t from = 0) {
  log_lines out;
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].starts_with(prefix)) out.push_back(log[i].substr(prefix.size()));
  return out;
}

std::string first_value(const log_lines& log, const std::string& prefix, size_t from = 0) {
  auto v = values(log, prefix, from);
  return v.empty() ? "" : v.front();
}

std::string last_value(const log_lines& log, const std::string& prefix, size_t from = 0) {
  auto v = values(log, prefix, from);
  return v.empty() ? "" : v.back();
}

// The last value set on the fake port's name in PortManager's log.
std::string last_set(const std::vector<std::string>& log, const std::string& name) {
  return last_value(log, "set " + name + " ");
}

// One of the two servers, behind the relay.
struct server_under_test {
  virtual ~server_under_test() = default;
  virtual bool ok() const = 0;
  virtual std::string problem() const = 0;
  virtual int port() const = 0;
};

struct with_port_manager : server_under_test {
  port_manager server;
  bool ok() const override { return server.ok(); }
  std::string problem() const override { return server.problem(); }
  int port() const override { return std::stoi(server.target().substr(server.target().rfind(':') + 1)); }
};

struct with_ser2net : server_under_test {
  test::far_end device{raw_at(B4800)};
  ser2net server{device.path(), ser2net::accepter::rfc2217, "2400e72"};
  bool ok() const override { return server.ok(); }
  std::string problem() const override { return server.problem(); }
  int port() const override { return server.port(); }
};

class rfc2217_relay_journey : public ::testing::TestWithParam<const char*> {
 protected:
  std::unique_ptr<server_under_test> make() const {
    if (std::string(GetParam()) == "port_manager") return std::make_unique<with_port_manager>();
    return std::make_unique<with_ser2net>();
  }
};

TEST_P(rfc2217_relay_journey, term_waits_for_the_option_sets_its_lines_once_and_leaves_the_port_as_found) {
  auto server = make();
  ASSERT_TRUE(server->ok()) << server->problem();
  test::telnet_relay relay(server->port());
  session t(faults::in_pty("term", "rfc2217:" + relay.target()), {"Invalid parameters", "Modem does not respond"});
  ASSERT_TRUE(t.wait_text(faults::term_ready));
  ASSERT_TRUE(relay.wait([](const log_lines& l) {
    return first(l, "> SET-CONTROL RTS-ON") < l.size() && first(l, "> SET-BAUDRATE 4800") < l.size();
  })) << joined(relay.log());
  log_lines log = relay.log();

  // Nothing of Com Port Control before the server's DO.
  const size_t agreed = first(log, "< DO COM-PORT-OPTION");
  ASSERT_LT(agreed, log.size()) << joined(log);
  for (size_t i = 0; i < agreed; ++i)
    EXPECT_FALSE(com_port_from_client(log[i])) << "before the server agreed: " << log[i] << "\n" << joined(log);

  // DTR and RTS once, as term wants them: no pulse through the UART's reset state.
  log_lines lines;
  for (const auto& l : log)
    if (l.starts_with("> SET-CONTROL DTR-") || l.starts_with("> SET-CONTROL RTS-")) lines.push_back(l);
  EXPECT_EQ(lines, (log_lines{"> SET-CONTROL DTR-ON", "> SET-CONTROL RTS-ON"})) << joined(log);

  // The remote port asked for its own settings before anything changed them.
  const char* const settings[] = {"SET-BAUDRATE", "SET-DATASIZE", "SET-PARITY", "SET-STOPSIZE"};
  for (const char* s : settings)
    EXPECT_EQ(first_value(log, std::string("> ") + s + " "), "REQUEST") << s << "\n" << joined(log);
  EXPECT_EQ(first_value(log, "> SET-CONTROL FLOW-"), "REQUEST") << joined(log);

  // Leaving term: the remote port gets back what the server said it had.
  EXPECT_EQ(faults::leave_term(t.pty()), 0) << t.pty().screen_dump();
  ASSERT_TRUE(relay.wait([](const log_lines& l) { return first(l, "closed") < l.size(); })) << joined(relay.log());
  log = relay.log();
  for (const char* s : settings) {
    // The server answers in order: the first answer is the one to the request.
    const std::string had = first_value(log, std::string("< ") + s + " ");
    EXPECT_NE(had, "") << s << " answered\n" << joined(log);
    EXPECT_EQ(last_value(log, std::string("> ") + s + " "), had) << s << " at the end\n" << joined(log);
  }
  // Outbound flow control (the values that are not inbound's).
  auto outbound = [](log_lines v) {
    std::erase_if(v, [](const std::string& x) { return x.starts_with("IN-"); });
    return v;
  };
  const log_lines flow_answers = outbound(values(log, "< SET-CONTROL FLOW-"));
  ASSERT_FALSE(flow_answers.empty()) << joined(log);
  EXPECT_EQ(outbound(values(log, "> SET-CONTROL FLOW-")).back(), flow_answers.front()) << joined(log);

  if (auto* pm = dynamic_cast<with_port_manager*>(server.get())) {
    std::vector<std::string> port;
    for (test::deadline limit(5000); last_value(port = pm->server.log(), "") != "closed" && !limit.passed();)
      pm->server.wait_for_log(limit.left_ms());
    EXPECT_EQ(last_set(port, "baudrate"), "2400") << joined(port);
    EXPECT_EQ(last_set(port, "bytesize"), "7");
    EXPECT_EQ(last_set(port, "parity"), "E");
    EXPECT_EQ(last_set(port, "stopbits"), "2");
    EXPECT_EQ(last_set(port, "xonxoff"), "True") << "its flow control back";
  }
}

INSTANTIATE_TEST_SUITE_P(servers, rfc2217_relay_journey, ::testing::Values("port_manager", "ser2net"),
                         [](const auto& info) { return std::string(info.param); });

// PortManager's connection with the relay putting in FLOWCONTROL-SUSPEND and -RESUME as the
// server would: the wire's data and commands wait for the resume, then reach the port.
TEST(rfc2217_relay_journey_suspended, nothing_goes_to_port_manager_until_it_resumes) {
  with_port_manager server;
  ASSERT_TRUE(server.ok()) << server.problem();
  test::telnet_relay relay(server.port());
  std::string error;
  auto wire = host::rfc2217_wire::open(relay.target(), error);
  ASSERT_TRUE(wire) << error;
  ASSERT_TRUE(feed_wire(*wire, [&] { return wire->agreed(); }));
  // IAC SB COM-PORT-OPTION 108 IAC SE: suspend; then a character, to know it has been read.
  relay.to_client(std::string("\xff\xfa\x2c\x6c\xff\xf0!", 7));
  std::string received;
  ASSERT_TRUE(feed_wire(*wire, [&] { return received.find('!') != std::string::npos; }, 5000, &received));
  wire->set(pc::line_format{19200, 8, 'N', 1});
  wire->transmit('A', 0);
  wire->set(pc::line_control{true, true});
  relay.to_client(std::string("\xff\xfa\x2c\x6d\xff\xf0", 6));  // 109: resume
  ASSERT_TRUE(feed_wire(*wire, [&] {
    return relay.wait(
        [](const log_lines& l) {
          return first(l, "< FLOWCONTROL-RESUME") < l.size() && first(l, "> DATA 41") < l.size() &&
                 first(l, "> SET-CONTROL RTS-ON") < l.size();
        },
        10);
  })) << joined(relay.log());
  const log_lines log = relay.log();
  const size_t resumed = first(log, "< FLOWCONTROL-RESUME");
  ASSERT_LT(resumed, log.size());
  for (const char* sent : {"> SET-BAUDRATE 19200", "> DATA 41", "> SET-CONTROL DTR-ON"})
    EXPECT_GT(first(log, sent), resumed) << sent << " only after the resume\n" << joined(log);
  std::vector<std::string> port;
  for (test::deadline limit(5000); first(port = server.server.log(), "data 41") == port.size() && !limit.passed();)
    server.server.wait_for_log(limit.left_ms());
  EXPECT_EQ(last_set(port, "baudrate"), "19200") << joined(port);
  EXPECT_EQ(last_set(port, "dtr"), "True");
}

}  // namespace
