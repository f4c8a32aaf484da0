// SPDX-License-Identifier: GPL-2.0-or-later
// The site's ports files: what a line may hold, which file wins, what is refused, and the
// programs reading them (the environment first, then the user's file).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/ports_file.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

using host::com_source;

// A temporary folder, removed with everything in it.
struct temp_dir {
  std::string path;
  temp_dir() {
    char name[] = "/tmp/kirsa-ports-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string write(const std::string& name, const std::string& text) const {
    std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

// The environment's COM1..COM4 unset for one test, put back after it.
struct no_com_variables {
  std::string saved[host::com_ports];
  bool had[host::com_ports] = {};
  no_com_variables() {
    for (int n = 1; n <= host::com_ports; ++n) {
      std::string v = "COM" + std::to_string(n);
      if (const char* s = std::getenv(v.c_str())) {
        had[n - 1] = true;
        saved[n - 1] = s;
      }
      ::unsetenv(v.c_str());
    }
  }
  ~no_com_variables() {
    for (int n = 1; n <= host::com_ports; ++n) {
      std::string v = "COM" + std::to_string(n);
      if (had[n - 1])
        ::setenv(v.c_str(), saved[n - 1].c_str(), 1);
      else
        ::unsetenv(v.c_str());
    }
  }
};

struct parse_case {
  const char* name;
  std::string text;
  // Expected values of COM1..COM4 ("-": not set) and their lines, or the error.
  const char* values[4];
  int lines[4];
  const char* error;  // nullptr: accepted
};

const parse_case parse_cases[] = {
    {"empty file", "", {"-", "-", "-", "-"}, {0, 0, 0, 0}, nullptr},
    {"comments and blank lines", "# site ports\n\n   \n\t# indented comment\n", {"-", "-", "-", "-"}, {0, 0, 0, 0},
     nullptr},
    {"every form",
     "COM1=/dev/serial/by-id/usb-FTDI-if00-port0\nCOM2=sim:password=4242\nCOM3=rfc2217:[::1]:2001\nCOM4=tcp:ts1:4001\n",
     {"/dev/serial/by-id/usb-FTDI-if00-port0", "sim:password=4242", "rfc2217:[::1]:2001", "tcp:ts1:4001"},
     {1, 2, 3, 4},
     nullptr},
    {"blanks around the key and value, CRLF, no final newline", "  COM2 = none \r\n\tCOM3=\t/dev/ttyUSB1",
     {"-", "none", "/dev/ttyUSB1", "-"}, {0, 1, 2, 0}, nullptr},
    {"an empty value switches the port off", "COM4=\n", {"-", "-", "-", ""}, {0, 0, 0, 1}, nullptr},
    {"line numbers count comments", "# a\n\nCOM3=sim\n", {"-", "-", "sim", "-"}, {0, 0, 3, 0}, nullptr},
    {"no equals sign", "COM1=sim\nCOM2 /dev/ttyUSB0\n", {}, {}, "F:2: expected COMn=MAPPING"},
    {"port out of range", "COM5=sim\n", {}, {}, "F:1: \"COM5\" is not a port: COM1 to COM4 only"},
    {"port zero", "COM0=sim\n", {}, {}, "F:1: \"COM0\" is not a port: COM1 to COM4 only"},
    {"lower case is not the variable's name", "com1=sim\n", {}, {}, "F:1: \"com1\" is not a port: COM1 to COM4 only"},
    {"a trailing word after the number", "COM12=sim\n", {}, {}, "F:1: \"COM12\" is not a port: COM1 to COM4 only"},
    {"no key", "=sim\n", {}, {}, "F:1: \"\" is not a port: COM1 to COM4 only"},
    {"repeated port", "COM1=sim\n# again\nCOM1=none\n", {}, {}, "F:3: COM1 is set on line 1 already"},
    {"bad network mapping", "COM2=tcp:host\n", {}, {},
     "F:1: expected tcp:HOST:PORT with a port from 1 to 65535"},
    {"port out of the network range", "COM2=rfc2217:h:70000\n", {}, {},
     "F:1: expected rfc2217:HOST:PORT with a port from 1 to 65535"},
    {"a control character", "COM1=sim\nCOM2=/dev/tty\x1b[2J\n", {}, {}, "F:2: not text (a control character)"},
    {"a NUL byte", std::string("COM1=s\0im\n", 10), {}, {}, "F:1: not text (a control character)"},
};

TEST(ports_file, parses_each_line_or_refuses_with_file_line_and_reason) {
  for (const parse_case& c : parse_cases) {
    SCOPED_TRACE(c.name);
    host::ports_file_values out;
    std::string error;
    bool ok = host::ports_file_parse(c.text, "F", out, error);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    for (size_t i = 0; i < 4; ++i) {
      if (std::string(c.values[i]) == "-") {
        EXPECT_FALSE(out.value[i]) << "COM" << i + 1 << "=" << *out.value[i];
      } else {
        ASSERT_TRUE(out.value[i]) << "COM" << i + 1;
        EXPECT_EQ(*out.value[i], c.values[i]);
      }
      EXPECT_EQ(out.line[i], c.lines[i]) << "COM" << i + 1;
    }
  }
}

// A missing file sets nothing; anything but a regular file (or a link to one) is refused
// before it is opened, so a FIFO cannot hang the program and a device is never opened.
TEST(ports_file, reads_regular_files_and_links_to_them_only) {
  temp_dir dir;
  std::string error;
  host::ports_file_values out;
  EXPECT_TRUE(host::ports_file_read(dir.path + "/missing", out, error)) << error;
  EXPECT_FALSE(out.value[0]);

  std::string file = dir.write("ports", "COM1=sim\n");
  ASSERT_TRUE(host::ports_file_read(file, out, error)) << error;
  EXPECT_EQ(out.value[0], "sim");

  std::string link = dir.path + "/link";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  ASSERT_TRUE(host::ports_file_read(link, out, error)) << error;
  EXPECT_EQ(out.value[0], "sim");

  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(host::ports_file_read(fifo, out, error));
  EXPECT_EQ(error, fifo + ": not a regular file");

  EXPECT_FALSE(host::ports_file_read(dir.path, out, error));
  EXPECT_EQ(error, dir.path + ": not a regular file");

  EXPECT_FALSE(host::ports_file_read("/dev/null", out, error));
  EXPECT_EQ(error, "/dev/null: not a regular file");

  std::string big = dir.write("big", std::string(70 * 1024, '#'));
  EXPECT_FALSE(host::ports_file_read(big, out, error));
  EXPECT_NE(error.find("not a ports file"), std::string::npos) << error;
}

// The environment first, then each file in turn; a port nobody sets is unset.
TEST(ports_file, the_environment_then_the_first_file_that_sets_a_port) {
  no_com_variables clean;
  temp_dir dir;
  std::string user = dir.write("user", "COM1=/dev/ttyUSB0\nCOM2=sim\n");
  std::string site = dir.write("site", "# site\nCOM2=none\nCOM3=tcp:ts1:4001\n");
  ::setenv("COM1", "rfc2217:localhost:2001", 1);
  host::com_choices c;
  std::string error;
  ASSERT_TRUE(host::com_choose({user, site}, c, error)) << error;
  EXPECT_EQ(c[0].setting, host::com_parse(1, "rfc2217:localhost:2001"));
  EXPECT_EQ(c[0].source.kind, com_source::from::environment);
  EXPECT_EQ(c[1].setting, host::com_parse(2, "sim"));
  EXPECT_EQ(c[1].source.file, user);
  EXPECT_EQ(c[1].source.line, 2);
  EXPECT_EQ(c[2].setting, host::com_parse(3, "tcp:ts1:4001"));
  EXPECT_EQ(c[2].source.file, site);
  EXPECT_EQ(c[2].source.line, 3);
  EXPECT_EQ(c[3].setting, host::com_parse(4, nullptr));
  EXPECT_EQ(c[3].source.kind, com_source::from::unset);
  EXPECT_EQ(host::com_choices_text(c),
            "COM1=rfc2217:localhost:2001 (environment)\n"
            "COM2=sim (" + user + ", line 2)\n"
            "COM3=tcp:ts1:4001 (" + site + ", line 3)\n"
            "COM4 (unset: /dev/ttyS3)\n");

  // What the environment holds is shown escaped: a value cannot drive the terminal.
  ::setenv("COM4", "/dev/tty\x1b]0;owned\x07", 1);
  ASSERT_TRUE(host::com_choose({user, site}, c, error)) << error;
  EXPECT_NE(host::com_choices_text(c).find("COM4=/dev/tty\\x1B]0;owned\\x07 (environment)"), std::string::npos)
      << host::com_choices_text(c);
  ::unsetenv("COM4");

  // A variable set but empty is the environment's (the port off), not the file's.
  ::setenv("COM2", "", 1);
  ASSERT_TRUE(host::com_choose({user, site}, c, error)) << error;
  EXPECT_EQ(c[1].setting.kind, host::com_kind::none);
  EXPECT_EQ(c[1].source.kind, com_source::from::environment);

  // A malformed file anywhere in the order is refused, even when an earlier one is fine.
  std::string bad = dir.write("bad", "COM4=tcp:\n");
  EXPECT_FALSE(host::com_choose({user, bad}, c, error));
  EXPECT_EQ(error, bad + ":1: expected tcp:HOST:PORT with a port from 1 to 65535");
}

TEST(ports_file, the_users_file_comes_before_the_systems) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string saved_config = config ? config : "", saved_home = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(host::ports_files(), (std::vector<std::string>{"/cfg/kirsa/ports", "/etc/kirsa/ports"}));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directories require.
  ::setenv("XDG_CONFIG_HOME", "cfg", 1);
  EXPECT_EQ(host::ports_files(), (std::vector<std::string>{"/home/u/.config/kirsa/ports", "/etc/kirsa/ports"}));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(host::ports_files(), (std::vector<std::string>{"/etc/kirsa/ports"}));
  config ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

// The programs: term --list shows where each port's mapping came from, and stationcfg refuses
// a malformed file before its screen opens.
TEST(ports_file_process, list_shows_the_environment_over_the_users_file) {
  no_com_variables clean;
  temp_dir dir;
  ASSERT_EQ(::mkdir((dir.path + "/kirsa").c_str(), 0700), 0);
  std::string file = dir.write("kirsa/ports", "# this site\nCOM1=/dev/ttyUSB0\nCOM2=tcp:localhost:4001\n");
  test::pty_process::options o;
  o.argv = {test::bin_path("term"), "--list"};
  o.env = {{"COM1", "sim"}, {"XDG_CONFIG_HOME", dir.path}};
  o.cols = 200;  // each line whole on its row
  test::pty_process p(o);
  EXPECT_EQ(p.wait_exit(), 0);
  std::string screen = p.screen_dump();
  EXPECT_NE(screen.find("COM1=sim (environment)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("COM2=tcp:localhost:4001 (" + file + ", line 3)"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ttyUSB0"), std::string::npos) << screen;

  dir.write("kirsa/ports", "COM2=tcp:localhost:4001\nCOM9=sim\n");
  test::pty_process::options s;
  s.argv = {test::bin_path("stationcfg")};
  s.env = {{"XDG_CONFIG_HOME", dir.path}};
  s.cols = 200;
  test::pty_process cfg(s);
  EXPECT_EQ(cfg.wait_exit(), 1);
  screen = cfg.screen_dump();
  EXPECT_NE(screen.find("stationcfg: " + file + ":2: \"COM9\" is not a port: COM1 to COM4 only"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Информация"), std::string::npos) << "the console started: " << screen;
}

// Every program that maps COM ports has the same --list, and it never names an unset port's
// device as taken when the list above says it is not.
TEST(ports_file_process, every_program_lists_the_same_devices_and_mappings) {
  no_com_variables clean;
  temp_dir dir;
  std::string lists[3];
  const char* programs[] = {"term", "stationcfg", "stationctl"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(programs[i]);
    test::pty_process::options o;
    o.argv = {test::bin_path(programs[i]), "--list"};
    o.env = {{"COM2", "sim"}, {"XDG_CONFIG_HOME", dir.path}};
    o.cols = 200;
    test::pty_process p(o);
    EXPECT_EQ(p.wait_exit(), 0);
    lists[i] = p.screen_dump();
    EXPECT_NE(lists[i].find("COM2=sim (environment)"), std::string::npos) << lists[i];
    EXPECT_NE(lists[i].find("COM1 unset: "), std::string::npos) << lists[i];
    EXPECT_EQ(lists[i].find("(unset: "), std::string::npos) << lists[i];
  }
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[2], lists[0]);
}

}  // namespace
