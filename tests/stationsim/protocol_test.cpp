// SPDX-License-Identifier: GPL-2.0-or-later
// The station's command set on the engine: what each line is answered, what it changes, and
// when the station must say "ERROR".
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "pc/cp866.h"
#include "stationsim/settings.h"
#include "tests/stationsim/station_driver.h"

namespace {

using stationsim::call_state;
using stationsim::station_state;
using test::ms;
using test::station_driver;

const std::string ok = "\r\nOk\r\n";
const std::string error = "\r\nERROR\r\n";

std::string report_reply(const station_state& st) {
  return "\r\n" + stationsim::report_text(st.live, st.locked, st.call) + "\r\n" + ok;
}

// Neither result word, in any letter case.
bool has_result_word(std::string text) {
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text.find("OK") != std::string::npos || text.find("ERROR") != std::string::npos;
}

TEST(station_protocol, every_byte_is_echoed_and_the_reply_follows_the_echo) {
  station_driver d;
  EXPECT_EQ(d.exchange("AT\\S\n\r"), "AT\\S\n\r" + report_reply(d.station.state()));
}

struct setting_case {
  const char* line;
  std::function<bool(const station_state&)> changed;
};

// Each needs the station unlocked; locked, it is refused and changes nothing.
const std::vector<setting_case> setting_commands = {
    {"AT&Y1\n\r", [](auto& s) { return s.live.aon; }},
    {"AT&W\n\r", [](auto& s) { return s.stored.level_transmit == 7; }},
    {"ATS25=12 \n\r", [](auto& s) { return s.live.level_transmit == 12; }},
    {"AT%U  7\n\r", [](auto& s) { return s.live.level_detect == 7; }},
    {"AT%N255\n\r", [](auto& s) { return s.live.level_gain == 255; }},
    {"AT+E346\n\r", [](auto& s) { return s.live.aon_number == 346; }},
    {"AT+E 9 \n\r", [](auto& s) { return s.live.aon_number == 9; }},
    {"AT\\A77 \n\r", [](auto& s) { return s.pending_iv == 77; }},
    {"AT%A\n\r", [](auto& s) { return s.pending_position == 0; }},
    {"AT\"H\n\r", [](auto& s) { return s.live.iv_number == 5; }},
    {"AT\\C654321654321\r", [](auto& s) { return s.live.password == "654321"; }},
};

// A station whose live settings differ from the defaults in ways the cases look at.
void prepare(station_driver& d) {
  d.unlock();
  d.exchange("ATS25=7\n\r");
  d.exchange("AT+E0\n\r");
  d.exchange("AT\\A5\n\r");
}

TEST(station_protocol, setting_commands_need_the_station_unlocked) {
  for (const auto& c : setting_commands) {
    SCOPED_TRACE(c.line);
    station_driver d;
    auto before = d.station.state();
    EXPECT_EQ(d.exchange(c.line), c.line + error);
    EXPECT_EQ(d.station.state().live, before.live);
    EXPECT_EQ(d.station.state().stored, before.stored);
    EXPECT_FALSE(c.changed(d.station.state()));
  }
}

TEST(station_protocol, setting_commands_unlocked_answer_ok_and_take_effect) {
  for (const auto& c : setting_commands) {
    SCOPED_TRACE(c.line);
    station_driver d;
    prepare(d);
    EXPECT_FALSE(c.changed(d.station.state()));
    EXPECT_EQ(d.exchange(c.line), c.line + ok);
    EXPECT_TRUE(c.changed(d.station.state()));
  }
}

TEST(station_protocol, aon_off_with_its_trailing_blank) {
  station_driver d;
  d.unlock();
  d.exchange("AT&Y1\n\r");
  EXPECT_EQ(d.exchange("AT&Y0 \n\r"), "AT&Y0 \n\r" + ok);
  EXPECT_FALSE(d.station.state().live.aon);
}

TEST(station_protocol, commands_that_work_while_locked) {
  struct c {
    const char* line;
    std::function<bool(const station_state&)> check;
  };
  const std::vector<c> cases = {
      {"AT\r", [](auto&) { return true; }},
      {"AT\"N101\r", [](auto& s) { return s.live.current_channel == 101; }},
      {"AT\"N007\r", [](auto& s) { return s.live.current_channel == 7; }},
      {"AT\"N641\r", [](auto& s) { return s.live.current_channel == 641; }},
      {"ATDT123\r", [](auto& s) { return s.call == call_state::dialing; }},
      {"ATDP123\r", [](auto& s) { return s.call == call_state::dialing; }},
      {"ATDT*12#,5\r", [](auto& s) { return s.call == call_state::dialing; }},
      {"ATH0\r", [](auto& s) { return s.call == call_state::searching; }},
      {"ATH\r", [](auto& s) { return s.call == call_state::searching; }},
      {"at\"n55\r", [](auto& s) { return s.live.current_channel == 55; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    station_driver d;
    EXPECT_EQ(d.exchange(k.line), k.line + ok);
    EXPECT_TRUE(k.check(d.station.state()));
    EXPECT_TRUE(d.station.state().locked);
  }
}

TEST(station_protocol, dialling_and_hanging_up_show_in_the_report) {
  station_driver d;
  d.exchange("ATDT5551\r");
  EXPECT_NE(d.exchange("AT\\S\r").find("CONECTION............:DIALING\r\n"), std::string::npos);
  d.exchange("ATH0\r");
  EXPECT_NE(d.exchange("AT\\S\r").find("CONECTION............:SEARCHING\r\n"), std::string::npos);
  d.exchange("AT\"N321\r");
  EXPECT_NE(d.exchange("AT\\S\r").find("CURRENT CHANEL.......:321\r\n"), std::string::npos);
}

TEST(station_protocol, bad_values_and_unknown_commands_are_errors) {
  const std::vector<std::string> lines = {
      // levels: 0..255, digits between blanks
      "ATS25=256\n\r", "ATS25=   \n\r", "ATS25=\n\r", "ATS25=5 1\n\r", "ATS25=-1\n\r", "ATS25=12a\n\r",
      "AT%U256\n\r", "AT%U\n\r", "AT%N999\n\r", "AT%N 1 2\n\r", "ATS25=99999999999999999999\n\r",
      // numbers: three digits
      "AT\\A1000\n\r", "AT\\A   \n\r", "AT+E\n\r", "AT+E12x\n\r",
      // channels
      "AT%C642%C0\n\r", "AT%C92\n\r", "AT%C92%C\n\r", "AT%Cx%C1\n\r",
      // unknown, and not a command at all
      "ATX\r", "ATZ\r", "ATZ0\r", "AT&Y2\r", "ATS0=1\r", "HELLO\r", "A\r", "ATD123\r",
      std::string("AT") + std::string(100, '1') + "\r",
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    station_driver d;
    d.unlock();
    d.exchange("AT%A\n\r");
    auto before = d.station.state();
    EXPECT_EQ(d.exchange(line), line + error);
    EXPECT_EQ(d.station.state().live, before.live);
  }
}

TEST(station_protocol, term_commands_with_bad_values_are_errors) {
  for (std::string line : {"AT\"N0\r", "AT\"N642\r", "AT\"Nabc\r", "AT\"N-1\r", "AT\"N\r", "ATDP\r",
                           "ATDTT9\r", "ATDT \r", "ATH1\r"}) {
    SCOPED_TRACE(line);
    station_driver d;
    EXPECT_EQ(d.exchange(line), line + error);
    EXPECT_EQ(d.station.state().live.current_channel, 100);
    EXPECT_EQ(d.station.state().call, call_state::searching);
  }
}

TEST(station_protocol, empty_lines_get_no_reply_and_lf_is_ignored) {
  station_driver d;
  EXPECT_EQ(d.exchange("\r"), "\r");
  EXPECT_EQ(d.exchange("\n\r"), "\n\r");
  EXPECT_EQ(d.exchange("   \r"), "   \r");
  EXPECT_EQ(d.exchange("A\nT\r"), "A\nT\r" + ok);
}

TEST(station_protocol, letters_in_either_case_and_backspace_edits_the_line) {
  station_driver d;
  EXPECT_EQ(d.exchange("at\\s\r"), "at\\s\r" + report_reply(d.station.state()));
  EXPECT_EQ(d.exchange("AT\"N12\b3\r"), "AT\"N12\b3\r" + ok);
  EXPECT_EQ(d.station.state().live.current_channel, 13);
}

TEST(station_protocol, trailing_blanks_after_a_command_without_argument) {
  station_driver d;
  d.unlock();
  for (std::string line : {"AT&W   \n\r", "AT\\S \n\r", "AT%A  \n\r", "ATH0  \r", "AT  \r"}) {
    SCOPED_TRACE(line);
    std::string reply = d.exchange(line).substr(line.size());
    EXPECT_TRUE(reply.ends_with(ok)) << reply;
    EXPECT_EQ(reply.find("ERROR"), std::string::npos);
  }
}

// ---- password ----

TEST(station_protocol, password_rules) {
  station_driver d;
  // Wrong, while locked: a text with neither result word.
  std::string wrong = d.unlock("654321");
  EXPECT_TRUE(wrong.starts_with("AT654321\r"));
  EXPECT_FALSE(has_result_word(wrong.substr(9)));
  EXPECT_FALSE(wrong.substr(9).empty());
  EXPECT_TRUE(d.station.state().locked);
  // Right: "Ok", unlocked.
  EXPECT_EQ(d.unlock(), "AT123456\r" + ok);
  EXPECT_FALSE(d.station.state().locked);
  // Any password line while unlocked: "ERROR", still unlocked.
  EXPECT_EQ(d.unlock(), "AT123456\r" + error);
  EXPECT_EQ(d.unlock("654321"), "AT654321\r" + error);
  EXPECT_FALSE(d.station.state().locked);
  // Not six characters: not a password line.
  EXPECT_EQ(d.exchange("AT12345\r"), "AT12345\r" + error);
}

TEST(station_protocol, password_lines_from_the_console_and_from_a_file) {
  // The console's line ends in CR alone; a line from a command file has LF before the CR.
  station_driver d;
  EXPECT_EQ(d.exchange("AT123456\n\r"), "AT123456\n\r" + ok);
}

TEST(station_protocol, a_cp866_password_padded_with_blanks) {
  stationsim::station_config c;
  constexpr auto pw = pc::cp866("Пар   ");
  c.password = std::string(pw.view());
  station_driver e(c);
  EXPECT_EQ(e.unlock(std::string(pw.view())), "AT" + std::string(pw.view()) + "\r" + ok);
  station_driver f(c);
  EXPECT_FALSE(has_result_word(f.unlock(std::string(pc::cp866("Пар").view()) + "XY ").substr(9)));
  EXPECT_TRUE(f.station.state().locked);
}

TEST(station_protocol, the_password_line_wins_over_a_command_of_the_same_bytes) {
  stationsim::station_config c;
  c.password = "%C0%C0";
  station_driver d(c);
  EXPECT_EQ(d.exchange("AT%C0%C0\n\r"), "AT%C0%C0\n\r" + ok);
  EXPECT_FALSE(d.station.state().locked);
}

TEST(station_protocol, six_character_commands_are_commands_not_password_attempts) {
  station_driver d;
  d.unlock();
  d.exchange("AT%A\n\r");
  EXPECT_EQ(d.exchange("AT%C0%C0\n\r"), "AT%C0%C0\n\r" + ok);
  EXPECT_EQ(d.exchange("ATS25=99\n\r"), "ATS25=99\n\r" + ok);
  EXPECT_EQ(d.exchange("ATDT1234\r"), "ATDT1234\r" + ok);
  EXPECT_EQ(d.exchange("AT%U1234\n\r"), "AT%U1234\n\r" + error);
  EXPECT_FALSE(d.station.state().locked);
}

TEST(station_protocol, password_change) {
  struct c {
    std::string line;
    bool taken;
  };
  const std::vector<c> cases = {
      {"AT\\C654321654321\r", true},
      {"AT\\Cabc   abc   \r", true},
      {"AT\\C654321654322\r", false},  // the copies differ
      {"AT\\C65432165432\r", false},   // too short
      {"AT\\C6543216543211\r", false}, // too long
      {"AT\\C 54321 54321\r", false},  // a leading blank the console cannot send
      {"AT\\C65\t32165\t321\r", false},  // a character the console's field cannot hold
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    station_driver d;
    d.unlock();
    EXPECT_EQ(d.exchange(k.line), k.line + (k.taken ? ok : error));
    std::string now = k.taken ? k.line.substr(4, 6) : "123456";
    EXPECT_EQ(d.station.state().live.password, now);
    EXPECT_EQ(d.station.state().stored.password, now) << "kept at once in the stored settings";
  }
}

TEST(station_protocol, a_changed_password_survives_the_restart) {
  station_driver d;
  d.unlock();
  d.exchange("AT\\C654321654321\r");
  d.exchange("ATZ1     \n\r");
  EXPECT_FALSE(has_result_word(d.unlock().substr(9)));
  EXPECT_TRUE(d.station.state().locked);
  EXPECT_EQ(d.unlock("654321"), "AT654321\r" + ok);
}

// ---- store and restart ----

TEST(station_protocol, restart_takes_the_delay_and_reports_without_result_word) {
  station_driver d;
  d.send("ATZ1     \n\r");
  int64_t cr_at = d.now;
  d.settle();
  std::string all = d.text();
  std::string echo = "ATZ1     \n\r";
  ASSERT_TRUE(all.starts_with(echo));
  EXPECT_EQ(all.substr(echo.size()), "\r\n" + stationsim::report_text(d.station.state().live, true, call_state::searching) + "\r\n");
  // The first report byte leaves one character time after the restart delay.
  const auto& first = d.out[echo.size()];
  EXPECT_EQ(first.at_us, cr_at + 1000 * ms + stationsim::char_time_us({4800, 8, 'N', 1}));
  EXPECT_EQ(first.ch, '\r');
}

TEST(station_protocol, restart_delay_option_and_deafness_while_restarting) {
  stationsim::station_config c;
  c.restart_ms = 300;
  station_driver d(c);
  d.send("ATZ1\r");
  int64_t cr_at = d.now;
  d.run_until(cr_at + 100 * ms);
  d.out.clear();
  d.send("AT\r");  // while restarting: not heard, not echoed
  d.settle();
  ASSERT_FALSE(d.out.empty());
  EXPECT_EQ(d.out.front().at_us, cr_at + 300 * ms + stationsim::char_time_us(c.format));
  EXPECT_TRUE(d.text().starts_with("\r\nMODEL"));
  EXPECT_EQ(d.text().find("AT\r"), std::string::npos);
}

TEST(station_protocol, restart_locks_and_goes_back_to_the_stored_settings) {
  station_driver d;
  d.unlock();
  d.exchange("ATS25=10\n\r");
  d.exchange("AT&W\n\r");
  d.exchange("ATS25=20\n\r");
  d.exchange("AT&Y1\n\r");
  d.exchange("ATDT12\r");
  d.exchange("AT\"N300\r");
  EXPECT_EQ(d.station.state().live.level_transmit, 20);
  std::string restart = d.exchange("ATZ1     \n\r");
  EXPECT_NE(restart.find("LEVEL TRANSMIT.......:10\r\n"), std::string::npos);
  EXPECT_NE(restart.find("PASSWORD.............:LOCKED\r\n"), std::string::npos);
  const auto& st = d.station.state();
  EXPECT_TRUE(st.locked);
  EXPECT_EQ(st.live.level_transmit, 10);
  EXPECT_FALSE(st.live.aon);
  EXPECT_EQ(st.live.current_channel, 100);
  EXPECT_EQ(st.call, call_state::searching);
}

TEST(station_protocol, the_console_aon_switch_list) {
  // AON on, store, restart, password, report: the station comes back with AON on and unlocked.
  station_driver d;
  d.unlock();
  EXPECT_EQ(d.exchange("AT&Y1\n\r"), "AT&Y1\n\r" + ok);
  EXPECT_EQ(d.exchange("AT&W\n\r"), "AT&W\n\r" + ok);
  d.exchange("ATZ1     \n\r");
  EXPECT_EQ(d.unlock(), "AT123456\r" + ok);
  std::string report = d.exchange("AT\\S\n\r");
  EXPECT_NE(report.find("AON..................:ON\r\n"), std::string::npos);
  EXPECT_NE(report.find("PASSWORD.............:OPEN\r\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\r\n\r\nOk\r\n"));
}

// ---- the channel list ----

TEST(station_protocol, channel_list_is_applied_by_quote_h) {
  station_driver d;
  d.unlock();
  const std::vector<std::string> lines = {
      "AT%A\n\r",         "AT%C452%C454\n\r", "AT%C456%C458\n\r", "AT%C460%C462\n\r",
      "AT%C464%C466\n\r", "AT%C0%C0\n\r",     "AT%C0%C0\n\r",     "AT%C0%C0\n\r",
      "AT%C1%C641\n\r"};
  for (const auto& l : lines) EXPECT_EQ(d.exchange(l), l + ok) << l;
  EXPECT_NE(d.exchange("AT\\S\n\r").find("92 94 96 98 100 102 104 106\r\n0 0 0 0 0 0 0 0\r\n"),
            std::string::npos)
      << "not applied before AT\"H";
  EXPECT_EQ(d.exchange("AT\"H\n\r"), "AT\"H\n\r" + ok);
  std::string report = d.exchange("AT\\S\n\r");
  EXPECT_NE(report.find("AVAILABLE CHANNELS...:452 454 456 458 460 462 464 466\r\n0 0 0 0 0 0 1 641\r\n"),
            std::string::npos);
  // The list is used up: another pair needs a new AT%A.
  EXPECT_EQ(d.exchange("AT%C1%C2\n\r"), "AT%C1%C2\n\r" + error);
}

TEST(station_protocol, channel_list_positions) {
  station_driver d;
  d.unlock();
  EXPECT_EQ(d.exchange("AT%C92%C94\n\r"), "AT%C92%C94\n\r" + error) << "no list begun";
  d.exchange("AT%A\n\r");
  for (int i = 0; i < 8; ++i) d.exchange("AT%C100%C102\n\r");
  EXPECT_EQ(d.exchange("AT%C1%C2\n\r"), "AT%C1%C2\n\r" + error) << "a ninth pair";
  d.exchange("AT%A\n\r");  // begins again from position 0, all empty
  d.exchange("at%c7%c9\n\r");
  d.exchange("AT\"H\n\r");
  std::array<int, 16> want{7, 9};
  EXPECT_EQ(d.station.state().live.channels, want);
}

TEST(station_protocol, iv_number_is_applied_by_quote_h) {
  station_driver d;
  d.unlock();
  d.exchange("AT\\A12 \n\r");
  EXPECT_EQ(d.station.state().live.iv_number, 12);  // the default happens to be 12
  d.exchange("AT\\A987\n\r");
  EXPECT_EQ(d.station.state().live.iv_number, 12);
  d.exchange("AT\"H\n\r");
  EXPECT_NE(d.exchange("AT\\S\n\r").find("PHONE NUMBER.........:987\r\n"), std::string::npos);
}

TEST(station_protocol, levels_accept_0_to_255_and_show_in_the_report) {
  struct c {
    const char* prefix;
    const char* keyword;
  };
  for (auto [prefix, keyword] : {c{"ATS25=", "LEVEL TRANSMIT.......:"}, c{"AT%U", "LEVEL DETECT.........:"},
                                 c{"AT%N", "LEVEL GAIN...........:"}}) {
    for (auto [field, shown] : {std::pair{"0  ", "0"}, {"  0", "0"}, {"255", "255"}, {"  7", "7"}, {"12 ", "12"}}) {
      std::string line = std::string(prefix) + field + "\n\r";
      SCOPED_TRACE(line);
      station_driver d;
      d.unlock();
      EXPECT_EQ(d.exchange(line), line + ok);
      EXPECT_NE(d.exchange("AT\\S\n\r").find(std::string(keyword) + shown + "\r\n"), std::string::npos);
    }
  }
}

}  // namespace
