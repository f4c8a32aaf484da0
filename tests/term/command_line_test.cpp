// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: which port, which parameter text, from the first two arguments.
#include <cstring>

#include "tests/term/term_fixture.h"

namespace {

struct command_line_case {
  std::vector<std::string> args;
  const char* port_name;
  uint16_t base;
  uint8_t mask, vector;
  const char* params;
};

TEST(command_line, table) {
  const std::vector<command_line_case> cases = {
      {{}, "COM1", 0x3F8, 0x10, 0x0C, "4800N81"},
      {{"com2", "9600n81"}, "COM2", 0x2F8, 0x08, 0x0B, "9600n81"},
      {{"19200E71", "COM2"}, "COM2", 0x2F8, 0x08, 0x0B, "19200E71"},
      {{"115200N81"}, "COM1", 0x3F8, 0x10, 0x0C, "4800N81"},       // 9 characters: ignored
      {{"12345678"}, "COM1", 0x3F8, 0x10, 0x0C, "12345678"},       // 8 characters: taken
      {{"COM1", "COM2"}, "COM1", 0x3F8, 0x10, 0x0C, "COM2"},       // a second port is a text
      {{"Com2", "cOm1"}, "COM2", 0x2F8, 0x08, 0x0B, "cOm1"},
      {{"COM1", "9600N81", "COM2"}, "COM1", 0x3F8, 0x10, 0x0C, "9600N81"},  // third never examined
      {{"9600N81", "2400E72", "COM2"}, "COM1", 0x3F8, 0x10, 0x0C, "2400E72"},
      {{"9600N81", "115200N81"}, "COM1", 0x3F8, 0x10, 0x0C, "9600N81"},  // an earlier text stays
      {{""}, "COM1", 0x3F8, 0x10, 0x0C, ""},
      {{"COM3"}, "COM1", 0x3F8, 0x10, 0x0C, "COM3"},
  };
  for (const auto& k : cases) {
    term::reset_state();
    std::vector<const char*> argv = {"term"};
    for (auto& a : k.args) argv.push_back(a.c_str());
    term::read_command_line(int(argv.size()), argv.data());
    std::string name = k.args.empty() ? "(none)" : k.args[0];
    EXPECT_STREQ(term::port_name, k.port_name) << name;
    EXPECT_EQ(term::port_base, k.base) << name;
    EXPECT_EQ(term::irq_mask, k.mask) << name;
    EXPECT_EQ(term::irq_number, k.vector) << name;
    EXPECT_STREQ(term::line_params, k.params) << name;
  }
}

// A parameter text the program ignores for its length is said, once for each, with the
// settings the line opens with and the speed the text asked for.
TEST(command_line, an_ignored_parameter_text_is_said_with_what_the_line_opens_at) {
  const std::string ignored = ": 9 characters or more is ignored; the line opens ";
  struct notice_case {
    std::vector<std::string> args;
    std::vector<std::string> notices;
  };
  const std::vector<notice_case> cases = {
      {{"com1", "115200n81"}, {"term: 115200n81" + ignored + "at 4800N81; Alt-P sets 115200"}},
      {{"9600n81", "57600E71x"}, {"term: 57600E71x" + ignored + "at 9600N81; Alt-P sets 57600"}},
      {{"115200N81", "19200e72"}, {"term: 115200N81" + ignored + "at 19200E72; Alt-P sets 115200"}},
      {{"fast please"}, {"term: fast please" + ignored + "at 4800N81; Alt-P sets the line's parameters"}},
      {{"", "115200N81"}, {"term: 115200N81" + ignored + "with the port's present settings; Alt-P sets 115200"}},
      {{"115200N81", "230400N81"},
       {"term: 115200N81" + ignored + "at 4800N81; Alt-P sets 115200",
        "term: 230400N81" + ignored + "at 4800N81; Alt-P sets the line's parameters"}},
      {{"12345678"}, {}},
      {{"COM1", "9600N81", "115200N81"}, {}},  // the third argument is never examined
      {{"--help"}, {}},
  };
  for (const auto& k : cases) {
    term::reset_state();
    std::vector<const char*> argv = {"term"};
    for (auto& a : k.args) argv.push_back(a.c_str());
    term::read_command_line(int(argv.size()), argv.data());
    EXPECT_EQ(term::command_line_notices(), k.notices) << k.args[0];
  }
  term::read_command_line(1, std::vector<const char*>{"term"}.data());
  EXPECT_TRUE(term::command_line_notices().empty()) << "a later read starts afresh";
}

}  // namespace
