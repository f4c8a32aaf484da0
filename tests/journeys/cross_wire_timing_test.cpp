// SPDX-License-Identifier: GPL-2.0-or-later
// The console's waits on every kind of wire, on the real clock: stationcfg with COM1 on the
// built-in station, on the stationsim program's pty, and on that pty through ser2net as a raw
// TCP port and with RFC 2217. The times come from the port trace (PC_TRACE): a search of a
// silent line (the flush before the probe, the probe until DTR drops), a probe whose echo comes
// late but in time or too late, and one command line from its CR to the next line's first
// character. Each is held to the ticks a PC takes (tests/support/pc_waits.h) from the BIOS count
// at the moment, within a few milliseconds of real-clock jitter, so one tick too many fails.
#include <sys/inotify.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/faults/programs.h"
#include "tests/journeys/journey.h"
#include "tests/support/file_news.h"
#include "tests/support/pc_waits.h"

namespace {

using namespace journeys;

// How far a real-clock figure may stray: the machine comes back a little after each tick.
constexpr double jitter_ms = 10;

enum class wire_kind { sim, pty, tcp, rfc2217 };

struct wire_row {
  const char* name;
  wire_kind kind;
};

void PrintTo(const wire_row& r, std::ostream* os) { *os << r.name; }

// A station option: stationsim's --name [value], or name[=value] in a sim: mapping.
struct station_option {
  std::string name, value;
};

// The station on a wire of the row's kind, and COM1's mapping for it.
class station_line {
 public:
  station_line(wire_kind kind, const std::vector<station_option>& options) {
    if (kind == wire_kind::sim) {
      com1_ = "sim";
      for (size_t i = 0; i < options.size(); ++i)
        com1_ += (i == 0 ? ":" : ",") + options[i].name + (options[i].value.empty() ? "" : "=" + options[i].value);
      return;
    }
    std::vector<std::string> args;
    for (const auto& o : options) {
      args.push_back("--" + o.name);
      if (!o.value.empty()) args.push_back(o.value);
    }
    sim_ = std::make_unique<test::station_process>(args);
    if (sim_->pty_path().empty()) {
      problem_ = "stationsim did not start";
      return;
    }
    if (kind == wire_kind::pty) {
      com1_ = sim_->pty_path();
      return;
    }
    server_ = std::make_unique<ser2net>(sim_->pty_path(),
                                        kind == wire_kind::tcp ? ser2net::accepter::raw_tcp : ser2net::accepter::rfc2217);
    if (!server_->ok()) {
      problem_ = server_->problem();
      return;
    }
    com1_ = std::string(kind == wire_kind::tcp ? "tcp:" : "rfc2217:") + "127.0.0.1:" + std::to_string(server_->port());
  }
  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  const std::string& com1() const { return com1_; }

 private:
  std::unique_ptr<test::station_process> sim_;
  std::unique_ptr<ser2net> server_;
  std::string com1_, problem_;
};

struct trace_line {
  int64_t ms;
  std::string text;
};

// A port access or event of the trace, found: where, when, and the BIOS count then (the count
// at power-on and the ticks delivered since, one "irq 8" line each).
struct traced {
  size_t index = 0;
  int64_t ms = 0;
  int64_t ticks = 0;  // timer ticks since power-on
  int64_t count = 0;
};

// stationcfg with COM1 on a station line and the port trace on. The local second at power-on is
// known (the program is started again in the rare case that a second began meanwhile), so the
// BIOS count is known at every line of the trace.
class traced_console {
 public:
  explicit traced_console(const std::string& com1) {
    for (int attempt = 0; attempt < 3 && !console_; ++attempt) {
      std::remove(trace_.c_str());
      const time_t before = time(nullptr);
      test::file_news made(dir_.path(), IN_CREATE | IN_MOVED_TO);  // the trace file, once the program opens it
      auto c = std::make_unique<console>(com1, std::map<std::string, std::string>{{"PC_TRACE", trace_}});
      struct stat st;
      for (test::deadline limit(10000); ::stat(trace_.c_str(), &st) != 0 && made.wait_for_more(limit.left_ms());) {
      }
      const time_t after = time(nullptr);
      if (before != after) continue;
      struct tm local;
      localtime_r(&before, &local);
      const int64_t second_of_day = ((int64_t(before) + local.tm_gmtoff) % 86400 + 86400) % 86400;
      count_at_power_on_ = test::bios_count_at(second_of_day);
      console_ = std::move(c);
    }
  }
  bool started() const { return console_ != nullptr; }
  console& screen() { return *console_; }
  // Started with its trace and at its menu.
  ::testing::AssertionResult at_menu() {
    if (!started()) return ::testing::AssertionFailure() << "stationcfg did not start with its trace";
    return screen().wait_text(faults::console_ready);
  }

  // The trace as it stands.
  std::vector<trace_line> lines() const {
    const std::string text = test::file_text(trace_);
    std::vector<trace_line> out;
    // Whole lines only: the program may be writing the last one.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      size_t space = text.find(' ', at);
      if (space < end) out.push_back({std::stoll(text.substr(at, space - at)), text.substr(space + 1, end - space - 1)});
    }
    return out;
  }
  // The first line at or after from whose text is text.
  bool find(const std::vector<trace_line>& lines, size_t from, const std::string& text, traced& out) const {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].text == text) {
        out.index = i;
        out.ms = lines[i].ms;
        out.ticks = 0;
        for (size_t k = 0; k < i; ++k) out.ticks += lines[k].text == "irq 8";
        out.count = count_at_power_on_ + out.ticks;
        return true;
      }
    return false;
  }
  // Pumps the console until found() holds on the trace.
  ::testing::AssertionResult wait_for(const std::string& what,
                                      const std::function<bool(const std::vector<trace_line>&)>& found,
                                      int timeout_ms) {
    return console_->wait(what, [&] { return found(lines()); }, timeout_ms);
  }

 private:
  test::scratch_dir dir_{"cross_wire"};
  std::string trace_ = dir_.file("port.trace");
  int64_t count_at_power_on_ = 0;
  std::unique_ptr<console> console_;
};

// Milliseconds from tick a to tick b after power-on.
double ticks_ms(int64_t a, int64_t b) { return double(test::tick_time_us(b) - test::tick_time_us(a)) / 1000; }

// A figure of the trace against a PC's: the same within the jitter.
::testing::AssertionResult takes(const char* what, const traced& from, const traced& to, int pc_ticks) {
  const double pc_ms = ticks_ms(from.ticks, from.ticks + pc_ticks);
  const double got = double(to.ms - from.ms);
  std::printf("  %s: %.0f ms (a PC: %d ticks, %.1f ms)\n", what, got, pc_ticks, pc_ms);
  if (got >= pc_ms - jitter_ms && got <= pc_ms + jitter_ms) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " took " << got << " ms, " << (to.ticks - from.ticks)
                                       << " ticks; a PC takes " << pc_ticks << " ticks, " << pc_ms << " ms";
}

constexpr const char* dtr_raised = "out 3fc b";
constexpr const char* dtr_dropped = "out 3fc 8";
constexpr const char* sent_a = "out 3f8 41";
constexpr const char* sent_t = "out 3f8 54";
constexpr const char* sent_cr = "out 3f8 d";

class cross_wire_timing : public ::testing::TestWithParam<wire_row> {};

// "Соединить" on a line without a station: DTR up, the flush of 120 ms (3 ticks) before the
// probe's "A", then the look for its echo after 360 ms and again after 600 more (7 and 11
// ticks), and DTR down.
TEST_P(cross_wire_timing, a_search_of_a_silent_line) {
  station_line line(GetParam().kind, {{"no-echo", ""}});
  ASSERT_TRUE(line.ok()) << line.problem();
  traced_console c(line.com1());
  ASSERT_TRUE(c.at_menu());
  c.screen().keys(menu::connect);
  traced dtr, a, off;
  ASSERT_TRUE(c.wait_for("the probe given up", [&](const std::vector<trace_line>& lines) {
    if (!c.find(lines, 0, sent_a, a) || !c.find(lines, a.index, dtr_dropped, off)) return false;
    for (size_t i = a.index; i-- > 0;)  // the last raise before the probe
      if (lines[i].text == dtr_raised) return c.find(lines, i, dtr_raised, dtr);
    return false;
  }, 20000));
  EXPECT_TRUE(takes("flush", dtr, a, test::delay_ms_ticks(dtr.count, 120)));
  EXPECT_TRUE(takes("probe", a, off, test::echo_looks_ticks(a.count)));
}

// An echo 900 ms late is there at the second look (988 ms after the "A"), and the console goes
// on with the "T"; one 1010 ms late is not, and it drops DTR then.
TEST_P(cross_wire_timing, a_late_echo_is_taken_until_the_second_look) {
  struct echo_case {
    const char* delay_ms;
    bool taken;
  };
  for (const echo_case& e : {echo_case{"900", true}, echo_case{"1010", false}}) {
    SCOPED_TRACE(std::string("echo ") + e.delay_ms + " ms late");
    station_line line(GetParam().kind, {{"echo-delay", e.delay_ms}});
    ASSERT_TRUE(line.ok()) << line.problem();
    traced_console c(line.com1());
    ASSERT_TRUE(c.at_menu());
    c.screen().keys(menu::connect);
    traced a, next_t, off;
    bool t_first = false;
    ASSERT_TRUE(c.wait_for("the echo taken or the probe given up", [&](const std::vector<trace_line>& lines) {
      if (!c.find(lines, 0, sent_a, a)) return false;
      bool t = c.find(lines, a.index, sent_t, next_t), dropped = c.find(lines, a.index, dtr_dropped, off);
      t_first = t && (!dropped || next_t.index < off.index);
      return t || dropped;
    }, 20000));
    ASSERT_EQ(t_first, e.taken) << (e.taken ? "the echo was not taken" : "the echo was taken");
    EXPECT_TRUE(takes(e.taken ? "the echo taken" : "the probe given up", a, e.taken ? next_t : off,
                      test::echo_looks_ticks(a.count)));
  }
}

// One ordinary command line of a command (the transmit level's first line): from its CR to the
// next line's "A", the echo's wait, the settling, the second before the reply, the reply's
// silences and the next flush; about 4.29 s.
TEST_P(cross_wire_timing, a_command_line_from_its_cr_to_the_next_line) {
  station_line line(GetParam().kind, {});
  ASSERT_TRUE(line.ok()) << line.problem();
  traced_console c(line.com1());
  ASSERT_TRUE(c.at_menu());
  ASSERT_TRUE(c.screen().connect());
  ASSERT_TRUE(c.screen().unlock("123456"));
  const size_t mark = c.lines().size();
  c.screen().keys(menu::change_tx_level);
  ASSERT_TRUE(c.screen().wait_text("Введите новый уровень передачи"));
  c.screen().keys("77\r");
  traced cr, next_a;
  ASSERT_TRUE(c.wait_for("the next line", [&](const std::vector<trace_line>& lines) {
    return c.find(lines, mark, sent_cr, cr) && c.find(lines, cr.index, sent_a, next_a);
  }, 30000));
  EXPECT_TRUE(takes("command line", cr, next_a, test::command_line_ticks(cr.count)));
}

INSTANTIATE_TEST_SUITE_P(wires, cross_wire_timing,
                         ::testing::Values(wire_row{"sim", wire_kind::sim}, wire_row{"pty", wire_kind::pty},
                                           wire_row{"tcp", wire_kind::tcp}, wire_row{"rfc2217", wire_kind::rfc2217}),
                         [](const ::testing::TestParamInfo<wire_row>& info) { return std::string(info.param.name); });

}  // namespace
