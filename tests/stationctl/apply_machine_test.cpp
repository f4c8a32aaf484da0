// SPDX-License-Identifier: GPL-2.0-or-later
// stationctl's runs on the console's machine: what goes on the wire, in which order, what the
// stations end up with, and what the audit trail keeps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "stationsim/commands.h"
#include "stationsim/settings.h"
#include "tests/stationctl/ctl_files.h"
#include "tests/stationctl/ctl_fixture.h"

namespace test {
namespace {

// The lines the station got after the password's report and before the release: the commands
// that changed it.
std::vector<std::string> change_lines(const wire_log& log) {
  std::vector<std::string> lines = sent_lines(log);
  auto first = std::find(lines.begin(), lines.end(), "AT123456\r");
  if (first == lines.end()) return {};
  first += 2;  // the password and its report request
  auto last = lines.end() - 1;  // the release's restart
  return first < last ? std::vector<std::string>(first, last) : std::vector<std::string>{};
}

bool has_line_starting(const wire_log& log, const std::string& start) {
  for (const std::string& l : sent_lines(log))
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

TEST_F(ctl_test, saved_profile_applied_to_another_station_gives_it_every_setting_of_the_first) {
  auto first = attach_station(1);
  auto second = attach_station(2, "password=654321");
  use_station(1);
  ASSERT_EQ(run({"set", "iv_number=345", "aon=on", "channel_0=108", "channel_1=110", "channel_8=124",
                 "tx_level=200", "detect_level=33", "gain_level=7"})
                .status,
            0);
  std::string first_profile = dir->file("first.profile");
  result saved = run({"save", first_profile});
  ASSERT_EQ(saved.status, 0) << saved.err;
  std::string text = file_text(first_profile);
  EXPECT_NE(text.find("# model: RS-100\n# serial number: 004217\n# port: COM1\n"), std::string::npos) << text;
  EXPECT_EQ(settings_part(text),
            "iv_number = 345\naon = on\nchannel_0 = 108\nchannel_1 = 110\nchannel_2 = 96\nchannel_3 = 98\n"
            "channel_4 = 100\nchannel_5 = 102\nchannel_6 = 104\nchannel_7 = 106\nchannel_8 = 124\n"
            "channel_9 = 0\nchannel_10 = 0\nchannel_11 = 0\nchannel_12 = 0\nchannel_13 = 0\nchannel_14 = 0\n"
            "channel_15 = 0\ntx_level = 200\ndetect_level = 33\ngain_level = 7\n");

  use_station(2);
  result applied = run({"apply", first_profile}, "654321");
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out,
            "iv_number: 12 -> 345\naon: off -> on\nchannel_0: 92 -> 108\nchannel_1: 94 -> 110\n"
            "channel_8: 0 -> 124\ntx_level: 128 -> 200\ndetect_level: 64 -> 33\ngain_level: 100 -> 7\n");
  // A new connection restarts the station: its report shows what it stored.
  std::string second_profile = dir->file("second.profile");
  ASSERT_EQ(run({"save", second_profile}).status, 0);
  EXPECT_EQ(settings_part(file_text(second_profile)), settings_part(text));
  EXPECT_EQ(run({"apply", first_profile}, "654321").out, "") << "nothing differs any more";
}

TEST_F(ctl_test, changes_go_in_the_consoles_order_as_its_commands_send_them) {
  auto log = attach_station(1);
  use_station(1);
  result r = run({"set", "gain_level=7", "tx_level=200", "aon_number=500", "channel_8=124", "aon=on",
                  "iv_number=345", "detect_level=33"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      "AT\\A345\n\r", "AT\"H\n\r", "AT\\S\n\r",                                        // ИВ
      "AT&Y1\n\r", "AT&W\n\r", "ATZ1     \n\r", "AT123456\r", "AT\\S\n\r",             // АОН
      "AT%A\n\r", "AT%C92%C94\n\r", "AT%C96%C98\n\r", "AT%C100%C102\n\r", "AT%C104%C106\n\r",
      "AT%C124%C0\n\r", "AT%C0%C0\n\r", "AT%C0%C0\n\r", "AT%C0%C0\n\r", "AT\"H\n\r", "AT\\S\n\r",  // channels
      "AT+E500\n\r", "AT\\S\n\r",                                                        // АОН number
      "ATS25=200\n\r", "AT&W\n\r", "AT\\S\n\r",                                          // levels
      "AT%U33 \n\r", "AT&W\n\r", "AT\\S\n\r",
      "AT%N7  \n\r", "AT&W\n\r", "AT\\S\n\r",
      "AT\\S\n\r",  // the check
  };
  EXPECT_EQ(change_lines(*log), expected);
  // The audit trail has the values as the JSON writes them; the АОН number was never shown.
  std::string audit = audit_text();
  EXPECT_NE(audit.find("\"setting\":\"aon\",\"old\":\"off\",\"new\":\"on\",\"outcome\":\"confirmed\"}\n"),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("\"setting\":\"aon_number\",\"old\":null,\"new\":500,\"outcome\":\"confirmed\"}\n"),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("\"setting\":\"channel_8\",\"old\":0,\"new\":124,\"outcome\":\"confirmed\"}\n"),
            std::string::npos)
      << audit;
}

TEST_F(ctl_test, only_what_differs_is_sent) {
  auto log = attach_station(1);
  use_station(1);
  // The simulated station starts with detect level 64 and channel 0 at 92.
  result r = run({"set", "detect_level=64", "channel_0=92", "tx_level=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "tx_level: 128 -> 1\n");
  const std::vector<std::string> expected = {"ATS25=1  \n\r", "AT&W\n\r", "AT\\S\n\r", "AT\\S\n\r"};
  EXPECT_EQ(change_lines(*log), expected);
}

TEST_F(ctl_test, dry_run_shows_the_differences_and_sends_nothing) {
  auto log = attach_station(1);
  use_station(1);
  std::string profile = dir->file("p");
  write_text(profile, "# wanted\ntx_level = 200\naon = off\niv_number = 7\n");
  result r = run({"apply", profile, "--dry-run"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "iv_number: 12 -> 7\ntx_level: 128 -> 200\n");
  // The connection's restarts and the release's restart, nothing else.
  const std::vector<std::string> all = {"ATZ1     \n\r", "ATZ1     \n\r", "ATZ1     \n\r"};
  EXPECT_EQ(sent_lines(*log), all);
  EXPECT_EQ(audit_text(), "");

  result json = run({"apply", profile, "--dry-run", "--json"}, "");
  EXPECT_EQ(json.out, "{\"schema\":1,\"status\":0,\"differ\":[\"iv_number\",\"tx_level\"]}\n");
}

TEST_F(ctl_test, wrong_password_is_status_four_and_changes_nothing) {
  auto log = attach_station(1);
  use_station(1);
  result r = run({"set", "tx_level=200", "--json"}, "654321");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "stationctl: wrong password\n");
  EXPECT_EQ(r.out, "{\"schema\":1,\"status\":4,\"changed\":[],\"sent\":[],\"failed\":[]}\n");
  EXPECT_FALSE(has_line_starting(*log, "ATS25"));
  EXPECT_EQ(audit_text(), "");
}

TEST_F(ctl_test, station_falling_silent_mid_apply_is_status_three_and_the_audit_shows_what_was_done) {
  // Seven lines answered: the two restarts, the password and its report, the ИВ's three.
  attach_station(1, "silence-after=7");
  use_station(1);
  result r = run({"set", "iv_number=345", "tx_level=200", "--json"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "stationctl: the station did not confirm the command for tx_level\n");
  // The ИВ number was confirmed, but no report checked it afterwards: sent, not changed.
  EXPECT_EQ(r.out, "{\"schema\":1,\"status\":3,\"changed\":[],\"sent\":[\"iv_number\"],\"failed\":[\"tx_level\"]}\n");
  std::string audit = audit_text();
  auto iv = audit.find("\"port\":\"COM1\",\"serial\":\"004217\",\"setting\":\"iv_number\",\"old\":12,\"new\":345,"
                       "\"outcome\":\"confirmed\"}\n");
  auto tx = audit.find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"not_confirmed\"}\n");
  EXPECT_NE(iv, std::string::npos) << audit;
  EXPECT_NE(tx, std::string::npos) << audit;
  EXPECT_LT(iv, tx);
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 2);
  struct stat st{};
  ASSERT_EQ(::stat(dir->file("stationctl/audit.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ctl_test, station_falling_silent_after_storing_a_change_leaves_it_sent_and_stored) {
  // Nine lines answered: the ИВ's three, then the level's line and its store, not its report.
  attach_station(1, "silence-after=9");
  use_station(1);
  result r = run({"set", "iv_number=345", "tx_level=200", "--json"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "stationctl: the station stored tx_level but did not confirm the rest of its command\n");
  EXPECT_EQ(r.out, "{\"schema\":1,\"status\":3,\"changed\":[],\"sent\":[\"iv_number\",\"tx_level\"],\"failed\":[]}\n");
  EXPECT_NE(audit_text().find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"stored\"}\n"),
            std::string::npos)
      << audit_text();
}

// A station that confirms every line and keeps its settings: a value it did not take.
TEST_F(ctl_test, value_the_report_does_not_show_is_status_three_with_the_setting_named) {
  auto peer = attach_scripted(1);
  auto line = std::make_shared<std::string>();
  peer->on_transmit = [p = peer.get(), line](uint8_t ch, int64_t t) {
    queue_bytes(*p, t + 5 * us_per_ms, std::string(1, char(ch)));
    *line += char(ch);
    if (ch != '\r') return;
    std::string report = stationsim::framed(stationsim::report_text(stationsim::settings{}, false, {}));
    if (line->rfind("ATZ1", 0) == 0) queue_bytes(*p, t + 100 * us_per_ms, report);
    else if (*line == "AT\\S\n\r") queue_bytes(*p, t + 10 * us_per_ms, report + stationsim::reply_ok);
    else queue_bytes(*p, t + 10 * us_per_ms, stationsim::reply_ok);
    line->clear();
  };
  use_station(1);
  result r = run({"set", "tx_level=200", "gain_level=100", "--json"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "stationctl: the station did not take tx_level = 200 (its report shows 128)\n");
  EXPECT_EQ(r.out, "{\"schema\":1,\"status\":3,\"changed\":[],\"sent\":[],\"failed\":[\"tx_level\"]}\n");
  std::string audit = audit_text();
  EXPECT_NE(audit.find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"confirmed\""),
            std::string::npos)
      << audit;
  EXPECT_NE(audit.find("\"setting\":\"tx_level\",\"old\":128,\"new\":200,\"outcome\":\"not_taken\""),
            std::string::npos)
      << audit;
}

TEST_F(ctl_test, no_station_is_status_two) {
  use_station(0);
  result r = run({"report"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "stationctl: no station found on COM1-COM4\n");
  EXPECT_EQ(r.out, "");
  // A script that asked for JSON gets its object whatever the outcome.
  result set = run({"set", "tx_level=1", "--json"});
  EXPECT_EQ(set.status, 2);
  EXPECT_EQ(set.out, "{\"schema\":1,\"status\":2,\"changed\":[],\"sent\":[],\"failed\":[]}\n");
  // A report and a save have no result to give: the error object, with the reason.
  for (const char* command : {"report", "save"}) {
    std::vector<std::string> args = {command, "--json"};
    if (std::string(command) == "save") args.insert(args.begin() + 1, dir->file("p.profile"));
    result r = run(args);
    EXPECT_EQ(r.status, 2) << command;
    EXPECT_EQ(r.out, "{\"schema\":1,\"status\":2,\"error\":\"no station found on COM1-COM4\"}\n") << command;
  }
}

TEST_F(ctl_test, save_with_json_says_which_file_it_wrote) {
  attach_station(1);
  use_station(1);
  std::string profile = dir->file("north.profile");
  result r = run({"--json", "save", profile});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"schema\":1,\"status\":0,\"file\":\"" + profile + "\"}\n");
  EXPECT_NE(file_text(profile).find("tx_level = 128\n"), std::string::npos);
}

// The password given is wiped once the run is over, whether it was used or not: here nothing
// differs, so the station is never unlocked. (The buffer checked is the one the program keeps
// it in; the process test of secrets looks at the whole of a process's memory.)
TEST_F(ctl_test, the_password_is_wiped_after_the_run_even_when_nothing_was_sent) {
  attach_station(1);
  use_station(1);
  for (const char* value : {"detect_level=64", "detect_level=65"}) {
    SCOPED_TRACE(value);
    std::vector<std::string> words = {"stationctl", "set", value};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    stationctl::invocation inv;
    std::string error;
    ASSERT_TRUE(stationctl::parse_command_line(int(words.size()), argv.data(), inv, error)) << error;
    ::setenv("STATION_PASSWORD", "123456", 1);
    stationctl::prepared prep;
    ASSERT_EQ(stationctl::prepare(inv, prep, error), 0) << error;
    ASSERT_EQ(std::string(prep.password), "123456");
    drop_saved_screen();
    std::string out, err;
    EXPECT_EQ(stationctl::run_station(inv, prep, out, err), 0) << err;
    EXPECT_EQ(std::string(prep.password, sizeof prep.password), std::string(sizeof prep.password, '\0'));
  }
}

TEST_F(ctl_test, profile_refused_before_anything_is_sent) {
  auto log = attach_station(1);
  use_station(1);
  std::string profile = dir->file("bad");
  write_text(profile, "tx_level = 200\ngain_level = 256\n");
  result r = run({"apply", profile});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, profile + ":2: gain_level takes 0 to 255");
  EXPECT_TRUE(log->sent.empty());
}

// Reads the progress descriptor at every safe point, so each line gets the machine time it was
// written at.
class progress_reader : public pc::device {
 public:
  explicit progress_reader(int fd) : fd_(fd) {
    pc::observe_safe_points([this](int64_t now_us) { look(now_us); });
  }
  void look(int64_t now_us) {
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i) {
        if (line_.empty()) starts.push_back(now_us);
        if (buf[i] != '\n') {
          line_ += buf[i];
          continue;
        }
        lines.push_back(line_);
        line_.clear();
      }
  }
  std::vector<std::string> lines;
  std::vector<int64_t> starts;

 private:
  int fd_;
  std::string line_;
};

TEST_F(ctl_test, progress_descriptor_gets_each_step_with_its_nominal_time) {
  attach_station(1);
  use_station(1);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  auto& reader = pc::attach_device(std::make_unique<progress_reader>(fds[0]));
  result r = run({"set", "tx_level=200", "aon=on", "channel_8=124", "--progress-fd", std::to_string(fds[1])});
  pc::safe_point();
  ::close(fds[1]);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      "connecting COM1-COM4\t27", "unlocking\t15",      "setting aon\t38",     "setting channels\t89",
      "setting tx_level\t21",     "reading report\t6", "releasing COM1\t9", "done\t0",
  };
  EXPECT_EQ(reader.lines, expected);
  ASSERT_EQ(reader.starts.size(), expected.size());
  // Each step takes its nominal time, give or take a tenth.
  for (size_t i = 0; i + 1 < expected.size(); ++i) {
    double nominal = std::stod(expected[i].substr(expected[i].find('\t') + 1));
    double took = double(reader.starts[i + 1] - reader.starts[i]) / 1e6;
    EXPECT_NEAR(took, nominal, nominal / 10) << expected[i];
  }
  ::close(fds[0]);
}

}  // namespace
}  // namespace test
