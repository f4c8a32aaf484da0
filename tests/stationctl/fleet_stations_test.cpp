// SPDX-License-Identifier: GPL-2.0-or-later
// The stations file: what it accepts, and every refusal with its line number.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "stationctl/fleet_stations.h"
#include "tests/support/process_helpers.h"

namespace {

using stationctl::fleet_station;
using stationctl::fleet_stations_parse;

struct accepted_case {
  const char* what;
  std::string text;
  std::vector<fleet_station> want;
};

const accepted_case accepted[] = {
    {"name and mapping", "north /dev/ttyUSB0\n", {{"north", "/dev/ttyUSB0", "", 1}}},
    {"a relative password file is in the file's folder", "north tcp:localhost:2000 north.pw\n",
     {{"north", "tcp:localhost:2000", "site/north.pw", 1}}},
    {"an absolute password file stays", "north /dev/ttyUSB0 /etc/kirsa/pw\n",
     {{"north", "/dev/ttyUSB0", "/etc/kirsa/pw", 1}}},
    {"comments, blank lines, tabs, CR LF and no final newline",
     "# the stations\r\n\r\n  north\t/dev/ttyUSB0   # the hill\r\nsouth sim:password=4242",
     {{"north", "/dev/ttyUSB0", "", 3}, {"south", "sim:password=4242", "", 4}}},
    {"simulated stations may share a mapping", "a sim\nb sim\n", {{"a", "sim", "", 1}, {"b", "sim", "", 2}}},
    {"two ports of one host are two servers", "a tcp:127.0.0.1:2000\nb rfc2217:localhost:2001\n",
     {{"a", "tcp:127.0.0.1:2000", "", 1}, {"b", "rfc2217:localhost:2001", "", 2}}},
    {"a mapping of the largest size", "a /dev/" + std::string(4091, 'x') + "\n",
     {{"a", "/dev/" + std::string(4091, 'x'), "", 1}}},
    {"names of the portable file name characters", "St_1.b-2 /dev/ttyS0\n", {{"St_1.b-2", "/dev/ttyS0", "", 1}}},
    {"a Cyrillic path is text", "north /dev/станция\n", {{"north", "/dev/станция", "", 1}}},
};

TEST(fleet_stations, accepts_well_formed_files) {
  for (const accepted_case& c : accepted) {
    auto got = fleet_stations_parse(c.text, "site/stations");
    EXPECT_TRUE(got.refusals.empty()) << c.what << ": " << (got.refusals.empty() ? "" : got.refusals[0]);
    ASSERT_EQ(got.stations.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(got.stations[i].name, c.want[i].name) << c.what;
      EXPECT_EQ(got.stations[i].mapping, c.want[i].mapping) << c.what;
      EXPECT_EQ(got.stations[i].password_file, c.want[i].password_file) << c.what;
      EXPECT_EQ(got.stations[i].line, c.want[i].line) << c.what;
    }
  }
}

struct refused_case {
  const char* what;
  std::string text;
  std::vector<std::string> want;  // the refusals, in order
};

const refused_case refused[] = {
    {"a name alone", "north\n", {"f:1: a mapping is missing after the name (NAME MAPPING [PASSWORD-FILE])"}},
    {"four fields", "north /dev/ttyUSB0 pw extra\n", {"f:1: too many fields (NAME MAPPING [PASSWORD-FILE])"}},
    {"a name used twice", "a /dev/ttyUSB0\nb /dev/ttyUSB1\na /dev/ttyUSB2\n",
     {"f:3: name \"a\" is already used on line 1"}},
    {"a device used twice", "a /dev/ttyUSB0\n\nb /dev/ttyUSB0\n",
     {"f:3: mapping \"/dev/ttyUSB0\" is already used by \"a\" on line 1"}},
    {"a TCP server used twice", "a tcp:localhost:2000\nb tcp:localhost:2000\n",
     {"f:2: mapping \"tcp:localhost:2000\" is already used by \"a\" on line 1"}},
    // One server under its name and its address, or by another protocol: one connection.
    {"a TCP server by name and by address", "a tcp:localhost:2000\nb tcp:127.0.0.1:2000\n",
     {"f:2: mapping \"tcp:127.0.0.1:2000\" is already used by \"a\" on line 1"}},
    {"one server for TCP and RFC 2217", "a rfc2217:127.0.0.1:2001\nb tcp:[127.0.0.1]:2001\n",
     {"f:2: mapping \"tcp:[127.0.0.1]:2001\" is already used by \"a\" on line 1"}},
    {"a mapping too long to be one", "a /dev/" + std::string(4092, 'x') + "\n",
     {"f:1: a mapping of 4097 bytes: at most 4096"}},
    // One device under other names: told apart by its device number, not by the text.
    {"a device under three names", "a /dev/null\nb /dev//null\nc /dev/./null\n",
     {"f:2: mapping \"/dev//null\" is already used by \"a\" on line 1",
      "f:3: mapping \"/dev/./null\" is already used by \"a\" on line 1"}},
    {"no port", "a none\n", {"f:1: mapping \"none\" names no port"}},
    {"a bad TCP mapping", "a tcp:host\n", {"f:1: mapping \"tcp:host\": expected tcp:HOST:PORT with a port from 1 to 65535"}},
    {"a name that is a path", "../x /dev/ttyUSB0\n",
     {"f:1: name \"../x\": letters, digits, '.', '_' and '-' only, not starting with '.' or '-', at most 64 characters"}},
    {"a name starting with a dash", "-x /dev/ttyUSB0\n",
     {"f:1: name \"-x\": letters, digits, '.', '_' and '-' only, not starting with '.' or '-', at most 64 characters"}},
    {"a name too long", std::string(65, 'n') + " /dev/ttyUSB0\n",
     {"f:1: name \"" + std::string(65, 'n') +
      "\": letters, digits, '.', '_' and '-' only, not starting with '.' or '-', at most 64 characters"}},
    {"not UTF-8", "a /dev/tty\xff\n", {"f:1: not UTF-8 text"}},
    {"a NUL byte", std::string("a /dev/tty\0X\n", 13), {"f:1: a control character is not text"}},
    {"an escape", "a /dev/tty\x1b[2J\n", {"f:1: a control character is not text"}},
    {"every bad line at once, the good ones kept out of the way",
     "ok /dev/ttyUSB0\nbad\nok /dev/ttyUSB1\nx none\n",
     {"f:2: a mapping is missing after the name (NAME MAPPING [PASSWORD-FILE])",
      "f:3: name \"ok\" is already used on line 1", "f:4: mapping \"none\" names no port"}},
    {"comments only", "# nothing yet\n\n", {"f: no stations"}},
    {"empty", "", {"f: no stations"}},
};

TEST(fleet_stations, refuses_with_line_numbers) {
  for (const refused_case& c : refused) {
    auto got = fleet_stations_parse(c.text, "f");
    EXPECT_EQ(got.refusals, c.want) << c.what;
  }
}

// Numeric addresses alone: a name is known by its text, and nothing is asked of a name server.
TEST(fleet_stations, numeric_only_tells_servers_apart_by_address_and_names_by_text) {
  using stationctl::name_lookup;
  const std::string by_name_and_address = "a tcp:localhost:2000\nb tcp:127.0.0.1:2000\n";
  EXPECT_EQ(fleet_stations_parse(by_name_and_address, "f", name_lookup::numeric_only).refusals,
            std::vector<std::string>{})
      << "localhost is not looked up";
  EXPECT_EQ(fleet_stations_parse("a tcp:127.0.0.1:2000\nb rfc2217:[127.0.0.1]:2000\n", "f", name_lookup::numeric_only)
                .refusals,
            std::vector<std::string>{"f:2: mapping \"rfc2217:[127.0.0.1]:2000\" is already used by \"a\" on line 1"});
  EXPECT_EQ(fleet_stations_parse("a tcp:North:2000\nb tcp:north:2000\n", "f", name_lookup::numeric_only).refusals,
            std::vector<std::string>{"f:2: mapping \"tcp:north:2000\" is already used by \"a\" on line 1"});
}

TEST(fleet_stations, reads_a_file_and_says_why_one_cannot_be_read) {
  test::scratch_dir dir("fleet-stations");
  std::ofstream(dir.file("stations")) << "north sim pw\n";
  auto got = stationctl::fleet_stations_read(dir.file("stations"));
  ASSERT_EQ(got.stations.size(), 1u);
  EXPECT_EQ(got.stations[0].password_file, dir.file("pw"));
  // The largest file is read; one byte more, and it is no stations file (a device or a FIFO
  // could feed it without end, or never).
  std::string comment = "# " + std::string(98, '.') + "\n";
  std::string full;
  while (full.size() + comment.size() <= stationctl::stations_size_max) full += comment;
  full += "s sim" + std::string(stationctl::stations_size_max - full.size() - 5, ' ');
  ASSERT_EQ(full.size(), stationctl::stations_size_max);
  std::ofstream(dir.file("full")) << full;
  EXPECT_EQ(stationctl::fleet_stations_read(dir.file("full")).stations.size(), 1u);
  std::ofstream(dir.file("large")) << full << "\n";
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {dir.file("none"), dir.file("none") + ": there is no such file"},
      {dir.file("large"), dir.file("large") + ": larger than 64 KiB: not a stations file"},
      {"/dev/zero", "/dev/zero is a character device, not a regular file"},
      {dir.file("fifo"), dir.file("fifo") + " is a FIFO, not a regular file"},
      {dir.path(), dir.path() + " is a directory, not a regular file"},
  };
  for (const auto& [path, says] : refused)
    EXPECT_EQ(stationctl::fleet_stations_read(path).refusals, std::vector<std::string>{says}) << path;
}

}  // namespace
