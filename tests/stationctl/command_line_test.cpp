// SPDX-License-Identifier: GPL-2.0-or-later
// The command line and the password field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stationctl/command_line.h"
#include "stationctl/password.h"

namespace stationctl {
namespace {

bool parse(std::vector<std::string> words, invocation& inv, std::string& error) {
  words.insert(words.begin(), "stationctl");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return parse_command_line(int(words.size()), argv.data(), inv, error);
}

TEST(command_line, takes_each_command_with_options_anywhere) {
  invocation inv;
  std::string error;
  ASSERT_TRUE(parse({"--line", "sim:password=654321", "report", "--json"}, inv, error)) << error;
  EXPECT_EQ(inv.command, command_kind::report);
  EXPECT_EQ(inv.line, "sim:password=654321");
  EXPECT_TRUE(inv.json);

  ASSERT_TRUE(parse({"apply", "a.profile", "--dry-run", "--audit", "trail"}, inv, error)) << error;
  EXPECT_EQ(inv.command, command_kind::apply);
  EXPECT_EQ(inv.file, "a.profile");
  EXPECT_TRUE(inv.dry_run);
  EXPECT_EQ(inv.audit_file, "trail");

  ASSERT_TRUE(parse({"--password-file", "pw", "set", "tx_level=1", "aon=on", "--progress-fd", "2"}, inv, error));
  EXPECT_EQ(inv.command, command_kind::set);
  EXPECT_EQ(inv.assignments, (std::vector<std::string>{"tx_level=1", "aon=on"}));
  EXPECT_EQ(inv.password_file, "pw");
  EXPECT_EQ(inv.progress_fd, 2);
}

// One station and a fleet take the same options from the same table, --json with every
// command.
TEST(command_line, a_fleet_and_json_with_every_command_in_one_table) {
  invocation inv;
  std::string error;
  ASSERT_TRUE(parse({"--json", "save", "north.profile"}, inv, error)) << error;
  EXPECT_EQ(inv.command, command_kind::save);
  EXPECT_TRUE(inv.json);
  ASSERT_TRUE(parse({"save", "profiles", "--stations=site", "-j3", "--json", "--audit", "a"}, inv, error)) << error;
  EXPECT_EQ(inv.stations_file, "site");
  EXPECT_EQ(inv.jobs, 3u);
  EXPECT_TRUE(inv.json);
  EXPECT_EQ(inv.audit_file, "a");
  ASSERT_TRUE(parse({"--stations", "site", "--jobs", "12", "report"}, inv, error)) << error;
  EXPECT_EQ(inv.jobs, 12u);
  EXPECT_TRUE(inv.line.empty());
}

// A refused command line still says whether JSON was asked for, wherever --json stands, so
// that the refusal can be given as JSON.
TEST(command_line, a_refusal_still_says_whether_json_was_asked_for) {
  for (std::vector<std::string> words : {std::vector<std::string>{"--colour", "--json", "report"},
                                         {"--json", "save"},
                                         {"frob", "--json"},
                                         {"--line", "sim", "--progress-fd", "x", "--json", "report"},
                                         {"--password", "SECRET", "--json", "report"}}) {
    invocation inv;
    std::string error;
    EXPECT_FALSE(parse(words, inv, error)) << words[0];
    EXPECT_TRUE(inv.json) << words[0] << ": " << error;
    EXPECT_EQ(inv.password_file, "") << words[0];
  }
}

// Help, version and the device list answer without a command, whatever follows them.
TEST(command_line, help_version_and_list_need_no_command) {
  for (const char* word : {"--help", "--version", "--list"}) {
    invocation inv;
    std::string error;
    ASSERT_TRUE(parse({word, "--colour", "frob"}, inv, error)) << word << ": " << error;
    EXPECT_EQ(inv.help, std::string(word) == "--help") << word;
    EXPECT_EQ(inv.version, std::string(word) == "--version") << word;
    EXPECT_EQ(inv.list, std::string(word) == "--list") << word;
  }
}

// The usage names every mapping --line takes and every option the parser knows.
TEST(command_line, usage_names_every_mapping_and_option) {
  const std::string usage = usage_text();
  for (const char* word : {"sim[:options]", "rfc2217:HOST:PORT", "tcp:HOST:PORT", "--line MAPPING",
                           "--password-file FILE", "--audit FILE", "--progress-fd N", "--json", "--dry-run",
                           "--stations FILE", "-j N", "--list", "--help", "--version"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  // Every exit status stationctl(1) lists, each with its meaning.
  for (const char* status : {"0 done", "1 usage", "2 no station found", "3 a command not confirmed", "4 wrong password",
                             "5 changed but", "128+N ended by signal N"})
    EXPECT_NE(usage.find(status), std::string::npos) << status;
}

TEST(command_line, refuses_what_is_not_one_of_the_forms) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{}, "no command: report, save, apply or set"},
      {{"frob"}, "unknown command 'frob'"},
      {{"report", "x"}, "report takes no argument"},
      {{"save"}, "save needs one FILE"},
      {{"apply", "a", "b"}, "apply needs one FILE"},
      {{"set"}, "set needs KEY=VALUE"},
      {{"report", "--dry-run"}, "--dry-run goes with apply only"},
      {{"report", "-j", "2"}, "-j goes with --stations"},
      {{"--stations", "s", "--line", "sim", "report"},
       "--line, --line-file and --progress-fd are not for a fleet: each station's line is on its line of the "
       "stations file"},
      {{"--stations", "s", "-j", "0", "report"}, "-j needs a number of stations, 1 or more"},
      {{"--stations", "s", "--jobs=x", "report"}, "-j needs a number of stations, 1 or more"},
      {{"report", "--line"}, "--line needs a value"},
      {{"report", "--progress-fd", "x"}, "--progress-fd: 'x' is not an open descriptor"},
      {{"report", "--progress-fd", "999"}, "--progress-fd: '999' is not an open descriptor"},
      {{"report", "--colour"}, "unknown option '--colour'"},
      {{"report", "--json=yes"}, "--json takes no value"},
      {{"report", "-x"}, "unknown option '-x'"},
  };
  for (const auto& c : cases) {
    invocation inv;
    std::string error;
    EXPECT_FALSE(parse(c.words, inv, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// A password on the command line is refused, however the option is spelt, and never repeated:
// getopt would take "--password" (or any shortening) for --password-file, and the
// password for the file's name in the message that the file cannot be read.
TEST(command_line, refuses_a_password_on_the_command_line_without_repeating_it) {
  const std::string refusal =
      "the password is never taken from the command line; use --password-file FILE or STATION_PASSWORD";
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--password", "SECRET", "set", "tx_level=1"}, refusal},
      {{"set", "tx_level=1", "--password=SECRET"}, refusal},
      {{"--pass", "SECRET", "report"}, refusal},
      {{"--passwd=SECRET", "report"}, refusal},
      {{"--pa", "SECRET", "report"}, refusal},
      {{"--password-fil", "SECRET", "report"}, refusal},
      {{"--pwd=SECRET", "report"}, "unknown option '--pwd'"},
      {{"--p=SECRET", "report"}, "unknown option '--p'"},
      {{"-pSECRET", "report"}, "unknown option '-p'"},
      {{"--dry-run=SECRET", "apply", "f"}, "--dry-run takes no value"},
  };
  for (const auto& c : cases) {
    invocation inv;
    std::string error;
    EXPECT_FALSE(parse(c.words, inv, error)) << c.words[0];
    EXPECT_EQ(error, c.error) << c.words[0];
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
    EXPECT_EQ(inv.password_file, "") << c.words[0];
  }
  // The option spelt in full still names the file; after "--" nothing is an option.
  invocation inv;
  std::string error;
  ASSERT_TRUE(parse({"--password-file=pw", "report"}, inv, error)) << error;
  EXPECT_EQ(inv.password_file, "pw");
  ASSERT_FALSE(parse({"--", "--password"}, inv, error));
  EXPECT_EQ(error, "unknown command '--password'");
}

TEST(password_field, is_the_consoles_six_character_field_in_code_page866) {
  const struct {
    const char* utf8;
    const char* field;  // empty: refused with error
    const char* error;
  } cases[] = {
      {"123456", "123456", ""},
      {"ab", "ab    ", ""},
      {"Пароль", "\x8f\xa0\xe0\xae\xab\xec", ""},
      {"", "", "the password is empty"},
      {" 12345", "", "the password begins with a blank, which the console cannot send"},
      {"1234567", "", "the password is longer than 6 characters"},
      {"12\t45", "", "the password holds a character the console's password field does not take"},
      {"12€", "", "the password holds a character the console's password field does not take"},
  };
  for (const auto& c : cases) {
    password_buffer field;
    std::string error;
    bool ok = password_field_of(c.utf8, field, error);
    EXPECT_EQ(ok, *c.field != '\0') << c.utf8;
    if (ok) EXPECT_EQ(std::string(field), c.field) << c.utf8;
    else EXPECT_EQ(error, c.error) << c.utf8;
  }
}

}  // namespace
}  // namespace stationctl
