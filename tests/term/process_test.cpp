// SPDX-License-Identifier: GPL-2.0-or-later
// term itself in an 80x25 pty, with COM1 on a second pty whose far end the test drives.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/file_news.h"
#include "tests/support/process_helpers.h"
#include "tests/support/pty_process.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

test::pty_process::options term_with(const test::far_end& com1, const std::vector<std::string>& args) {
  return test::with_line_before(test::program_in_pty("term", com1.path(), args), "before term");
}

// Alt-X leaves; once the exit question exists it is answered with Enter.
int leave(test::pty_process& p) {
  p.send("\x1bx");
  if (p.wait_for_text("Exit Term ?", 1000)) p.send("\r");
  return p.wait_exit();
}

TEST(term_process, starts_shows_what_arrives_and_sends_what_is_typed) {
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(term_with(com1, {}));
  ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());
  EXPECT_EQ(p.row_text(0).substr(0, 48), " Term {COM1 | COM2} {param str Example: 9600N81}");
  EXPECT_EQ(p.row_text(2).substr(0, 25), "TERM: COM1 -- PORT OPENED");
  EXPECT_EQ(p.row_text(24), repeat("▓", 10) + "DTR" + repeat("▓", 47) + "COM1▓4800N81" + repeat("▓", 8));
  // The VGA's colours as 256-colour entries (the terminal is an xterm-256color).
  EXPECT_EQ(p.colour_at(0, 1).fg_index, 203) << "usage in light red (FF5555)";
  EXPECT_EQ(p.colour_at(24, 10).fg_index, 83) << "DTR in light green (55FF55)";
  EXPECT_EQ(p.colour_at(24, 0).fg_index, 37) << "shade in cyan (00AAAA)";

  com1.send("Hello from the station\r\n\x1b[12;30H\x1b[1;33mYELLOW\x1b[0m\x1b[25;1Hbottom");
  ASSERT_TRUE(p.wait_for_text("bottom")) << p.screen_dump();
  EXPECT_EQ(p.row_text(5).substr(0, 22), "Hello from the station");
  EXPECT_EQ(p.row_text(11).substr(29, 6), "YELLOW");
  EXPECT_EQ(p.colour_at(11, 29).fg_index, 227) << "bright yellow (FFFF55)";
  EXPECT_EQ(p.row_text(23).substr(0, 6), "bottom") << "row 25 lands in row 23";
  EXPECT_EQ(p.row_text(24).substr(0, 6), repeat("▓", 2)) << "the status line stays";

  p.send("at\r");
  EXPECT_TRUE(com1.read_until("at\r")) << com1.received();

  EXPECT_EQ(leave(p), 0);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_EQ(p.screen_dump().find("before term"), 0u) << p.screen_dump();
}

TEST(term_process, com2_in_upper_case_with_its_parameters) {
  test::far_end com2(test::raw_device_settings());
  test::pty_process::options o = term_with(com2, {"com2", "9600n81"});
  o.env["COM1"] = "none";
  o.env["COM2"] = com2.path();
  test::pty_process p(o);
  ASSERT_TRUE(p.wait_for_text("COM2 -- PORT OPENED")) << p.screen_dump();
  EXPECT_EQ(p.row_text(24), repeat("▓", 10) + "DTR" + repeat("▓", 47) + "COM2▓9600N81" + repeat("▓", 8));
  EXPECT_EQ(leave(p), 0);
}

// The program goes on at 4800N81 with a text too long to take: it says so once, on the
// terminal given back, where the screen cannot cover it, or at once when standard error is
// another file.
TEST(term_process, an_ignored_parameter_text_is_said_once_where_the_screen_does_not_hide_it) {
  const std::string notice =
      "term: 115200n81: 9 characters or more is ignored; the line opens at 4800N81; Alt-P sets 115200";
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  {
    test::far_end com1(test::raw_device_settings());
    test::pty_process p(term_with(com1, {"com1", "115200n81"}));
    ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
    EXPECT_NE(p.row_text(24).find("COM1▓4800N81"), std::string::npos) << p.row_text(24);
    EXPECT_EQ(count(p.raw_output(), notice), 0u) << "not drawn over by the screen";
    EXPECT_EQ(leave(p), 0);
    const std::string& raw = p.raw_output();
    EXPECT_EQ(count(raw, notice), 1u) << raw;
    EXPECT_NE(test::screen_text(p).find(notice), std::string::npos) << p.screen_dump();
  }
  {
    test::far_end com1(test::raw_device_settings());
    test::scratch_dir dir;
    const std::string errors = dir.file("stderr");
    test::pty_process::options o = test::program_in_pty("term", com1.path(), {"com1", "115200n81"});
    o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors});
    test::file_news news(dir.path(), IN_CREATE | IN_MODIFY);
    ASSERT_TRUE(news.ok());
    test::pty_process p(o);
    ASSERT_TRUE(p.wait_for_text("Press F1 for HELP")) << p.screen_dump();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (test::file_text(errors) != notice + "\n" && std::chrono::steady_clock::now() < deadline)
      news.wait_for_more(1000);
    EXPECT_EQ(test::file_text(errors), notice + "\n") << "said at once, while the program runs";
    EXPECT_EQ(leave(p), 0);
    EXPECT_EQ(count(p.raw_output(), notice), 0u);
    EXPECT_EQ(test::file_text(errors), notice + "\n");
  }
}

TEST(term_process, a_failed_open_leaves_its_messages_on_the_users_screen) {
  test::far_end com1(test::raw_device_settings());
  test::pty_process p(term_with(com1, {"COM1", "COM2"}));
  EXPECT_EQ(p.wait_exit(), 2);
  EXPECT_FALSE(p.alternate_screen_active());
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find("before term"), 0u) << screen;
  EXPECT_NE(screen.find(" Term {COM1 | COM2} {param str Example: 9600N81}"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TERM: Couldn't open COM1 using COM2 for parameters -- ABORTING"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error code = 2"), std::string::npos) << screen;
}

TEST(term_process, each_open_error_is_the_exit_status) {
  test::far_end com1(test::raw_device_settings());
  for (auto [arg, code] : {std::pair{"9600X81", 4}, std::pair{"9600N91", 8}, std::pair{"9600N83", 16}}) {
    test::pty_process p(term_with(com1, {arg}));
    EXPECT_EQ(p.wait_exit(), code) << arg;
    EXPECT_NE(p.screen_dump().find("Error code = " + std::to_string(code)), std::string::npos) << p.screen_dump();
  }
}


// An argument that starts with "--" is an option, never a port or a parameter text: the three
// that exist print and end the program at once, any other is a usage error. None of them
// starts the terminal.
TEST(term_process, long_options_print_and_end_before_the_terminal_starts) {
  test::far_end com1(test::raw_device_settings());
  struct option_case {
    std::vector<std::string> args;
    int status;
    std::string shown;
  };
  const option_case cases[] = {
      {{"--help"}, 0, "Usage: term [COM1 | COM2] [PARAMS]"},
      {{"--help"}, 0, "\"rfc2217:HOST:PORT\" for a network serial server"},
      {{"COM2", "--help"}, 0, "  --list       list the serial devices a COMn mapping can name"},
      {{"--version"}, 0, std::string("term ") + KIRSA_VERSION},
      {{"--list"}, 0, ""},
      {{"--bogus"}, 2, "term: unknown option '--bogus'"},
      {{"9600N81", "--"}, 2, "Try 'term --help'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    test::pty_process p(term_with(com1, c.args));
    EXPECT_EQ(p.wait_exit(), c.status);
    std::string screen = p.screen_dump();
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Term {COM1 | COM2}"), std::string::npos) << "term did not start: " << screen;
    EXPECT_EQ(screen.find("before term"), 0u) << screen;
  }
}

// A port that is not mapped: besides term's own error code, which variable and how to set it.
TEST(term_process, an_unmapped_port_says_which_variable_and_how_to_set_it) {
  test::far_end com1(test::raw_device_settings());
  test::pty_process::options o = term_with(com1, {"COM2"});
  o.env["COM2"] = "none";
  test::pty_process p(o);
  EXPECT_EQ(p.wait_exit(), 32);
  std::string screen = test::screen_text(p);
  EXPECT_NE(screen.find("TERM: Couldn't open COM2 using 4800N81 for parameters -- ABORTING"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Error code = 32"), std::string::npos) << screen;
  EXPECT_NE(screen.find("term: COM2 is set to \"none\" (or empty): the port is switched off. Map it to a serial "
                        "device (COM2=/dev/ttyUSB0)"),
            std::string::npos)
      << screen;
}

}  // namespace
