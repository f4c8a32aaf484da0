// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal in a real pty: tests/host/terminal_demo shows a known page, takes keys, and on
// every way out leaves the pty's settings and the main screen as they were.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "tests/host/terminal_sgr.h"
#include "tests/support/pty_process.h"

namespace {

// The settings of a new pty: what the demo found and must leave behind.
termios fresh_pty_settings() {
  int m, s;
  termios t{};
  if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(s, &t);
    close(m);
    close(s);
  }
  return t;
}

// On Linux the master reports the slave's settings, even after the program has gone.
termios pty_settings(const test::pty_process& p) {
  termios t{};
  tcgetattr(p.master_fd(), &t);
  return t;
}

void expect_settings_back(const test::pty_process& p) {
  termios want = fresh_pty_settings(), got = pty_settings(p);
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
  EXPECT_EQ(got.c_cflag, want.c_cflag);
  EXPECT_EQ(got.c_lflag, want.c_lflag);
  EXPECT_EQ(got.c_cc[VMIN], want.c_cc[VMIN]);
  EXPECT_EQ(got.c_cc[VTIME], want.c_cc[VTIME]);
}

// Each of the sequences set last is undone after it (or was never sent).
void expect_modes_back(const std::string& raw) {
  struct mode {
    const char* set;
    const char* undone;
  } modes[] = {
      {"\x1b[?25l", "\x1b[?25h"},                       // cursor hidden
      {"\x1b[?7l", "\x1b[?7h"},                         // autowrap off
      {"\x1b[?1036;1039h", "\x1b[?1036;1039r"},         // Alt as an ESC prefix, saved first
      {"\x1b[>1u", "\x1b[<u"},                          // kitty's keyboard protocol
      {"\x1b[>4;1m", "\x1b[>4m"},                       // modifyOtherKeys
  };
  for (const auto& m : modes) {
    size_t last_set = raw.rfind(m.set), last_undone = raw.rfind(m.undone);
    if (last_set == std::string::npos) continue;
    EXPECT_TRUE(last_undone != std::string::npos && last_undone > last_set) << m.set << " not undone";
  }
}

void expect_main_screen_back(const test::pty_process& p) {
  EXPECT_FALSE(p.alternate_screen_active());
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find("before the demo"), 0u) << screen;
  EXPECT_EQ(screen.find("Demo"), std::string::npos) << screen;
  EXPECT_NE(p.raw_output().find("\x1b[?7l"), std::string::npos) << "autowrap was switched off";
  expect_modes_back(p.raw_output());
}

// On an xterm Alt is asked for as an ESC prefix: metaSendsEscape and altSendsEscape saved, set,
// and put back as they were on the way out.
void expect_meta_modes_asked_for_and_restored(const test::pty_process& p) {
  const std::string& raw = p.raw_output();
  size_t save = raw.find("\x1b[?1036;1039s"), set = raw.find("\x1b[?1036;1039h"),
         restore = raw.rfind("\x1b[?1036;1039r");
  ASSERT_NE(save, std::string::npos) << "saved";
  EXPECT_GT(set, save) << "set after they were saved";
  EXPECT_NE(restore, std::string::npos) << "put back";
  expect_modes_back(raw);
}

test::pty_process::options demo(int rows = 25, int cols = 80, const char* term = "xterm-256color") {
  test::pty_process::options o;
  o.argv = {test::test_program_path("terminal_demo")};
  o.env = {{"TERM", term}, {"COLORTERM", ""}, {"COM1", "none"}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.rows = rows;
  o.cols = cols;
  return o;
}

TEST(terminal_process, shows_the_page_takes_keys_and_puts_everything_back_on_exit) {
  test::pty_process p(demo());
  ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
  EXPECT_TRUE(p.alternate_screen_active());
  EXPECT_EQ(p.row_text(8).substr(0, 30), std::string(30, ' '));
  EXPECT_NE(p.row_text(9).find("║ ░▒▓█ ☺♥ ║"), std::string::npos) << p.screen_dump();
  auto title = p.colour_at(0, 0);
  EXPECT_EQ(title.bg_index, 19) << "the VGA's blue (0000AA) in the 256-colour cube";
  EXPECT_EQ(title.fg_index, 231) << "white";
  EXPECT_FALSE(title.bold);
  auto box = p.colour_at(9, 30);
  EXPECT_EQ(box.bg_index, 124) << "the VGA's red (AA0000)";
  EXPECT_FALSE(pty_settings(p).c_lflag & ICANON) << "raw while running";

  p.send("a");
  EXPECT_TRUE(p.wait_for_text("key 1E61  keys 1")) << p.screen_dump();
  p.send("ч");
  EXPECT_TRUE(p.wait_for_text("key 2DE7  keys 2")) << p.screen_dump();
  p.send("\x1b[21~");
  EXPECT_TRUE(p.wait_for_text("key 4400  keys 3")) << p.screen_dump();
  p.send("\x1b");
  EXPECT_TRUE(p.wait_for_text("key 011B  keys 4")) << "a lone Esc, after its delay";
  std::string pasted = "Ok then, a long line pasted in one go";
  p.send(pasted);
  EXPECT_TRUE(p.wait_for_text("keys " + std::to_string(4 + pasted.size()))) << p.screen_dump();
  EXPECT_TRUE(p.wait_for_text("key 186F")) << "the last pasted key last";

  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
  expect_main_screen_back(p);
  expect_meta_modes_asked_for_and_restored(p);
}

TEST(terminal_process, every_ending_signal_puts_everything_back) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    test::pty_process p(demo(25, 80, "xterm"));
    ASSERT_TRUE(p.wait_for_text("Demo")) << p.screen_dump();
    auto title = p.colour_at(0, 0);
    EXPECT_EQ(title.fg_index, 7) << "an 8-colour terminal: white";
    EXPECT_TRUE(title.bold) << "made bright with bold";
    kill(p.pid(), sig);
    EXPECT_EQ(p.wait_exit(), 128 + sig);
    expect_settings_back(p);
    expect_main_screen_back(p);
    expect_meta_modes_asked_for_and_restored(p);
  }
}

TEST(terminal_process, a_small_terminal_waits_and_the_page_comes_when_it_grows) {
  test::pty_process p(demo(20, 70));
  ASSERT_TRUE(p.wait_for_text("The terminal is 70x20; the program needs 80x25.")) << p.screen_dump();
  p.send("a");
  p.pump(100);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(p.master_fd(), TIOCSWINSZ, &ws);
  ASSERT_TRUE(p.wait_for_text("Demo: ☺")) << p.screen_dump();
  EXPECT_EQ(p.screen_dump().find("The terminal is"), std::string::npos) << "redrawn from scratch";
  EXPECT_EQ(p.screen_dump().find("keys"), std::string::npos) << "the key typed blind was dropped";
  p.send("b");
  EXPECT_TRUE(p.wait_for_text("key 3062  keys 1")) << p.screen_dump();
  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
}

TEST(terminal_process, ctrl_c_leaves_a_terminal_that_is_too_small) {
  test::pty_process p(demo(20, 70));
  ASSERT_TRUE(p.wait_for_text("The terminal is 70x20")) << p.screen_dump();
  p.send("\x03");
  EXPECT_EQ(p.wait_exit(), 1);
  expect_settings_back(p);
  EXPECT_FALSE(p.alternate_screen_active());
  EXPECT_NE(p.screen_dump().find("left at the user's request"), std::string::npos) << p.screen_dump();
  expect_meta_modes_asked_for_and_restored(p);
}

// A terminal that cannot place its cursor gets one line saying so and nothing else: no screen
// switched, no modes, its settings untouched.
TEST(terminal_process, a_terminal_without_cursor_addressing_is_refused_at_start) {
  struct {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb", "terminal_demo: TERM=dumb has no cursor addressing, which the full-screen page needs"},
      {"no-such-terminal", "terminal_demo: TERM=no-such-terminal is not in the terminfo database, so the terminal's "
                           "cursor addressing is not known"},
      {"", "terminal_demo: TERM is not set, so the terminal's cursor addressing is not known; set TERM to its type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    test::pty_process p(demo(25, 80, c.term));
    EXPECT_EQ(p.wait_exit(), 1);
    p.pump(50);
    EXPECT_EQ(p.raw_output(), std::string("before the demo\r\n") + c.says + "\r\n");
    expect_settings_back(p);
  }
}

// Both programs, refused on a dumb terminal in the same one line, before anything else.
TEST(terminal_process, both_programs_refuse_a_dumb_terminal_in_one_line) {
  for (const char* program : {"stationcfg", "term"}) {
    SCOPED_TRACE(program);
    test::pty_process::options o = demo(25, 80, "dumb");
    o.argv = {test::bin_path(program)};
    o.env["COM1"] = "sim";
    test::pty_process p(o);
    EXPECT_EQ(p.wait_exit(), 1);
    p.pump(50);
    EXPECT_EQ(p.raw_output(),
              std::string(program) + ": TERM=dumb has no cursor addressing, which the full-screen page needs\r\n");
    expect_settings_back(p);
  }
}

// A VT100: no colours, so the monochrome adapter's rendering in SGR renditions alone; no
// alternate screen, so the page stays when the program ends, with the cursor below it and the
// user's earlier lines scrolled up rather than cleared; no key or Alt mode requests.
TEST(terminal_process, a_vt100_gets_renditions_only_and_keeps_the_page_at_the_end) {
  test::pty_process p(demo(30, 80, "vt100"));
  ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
  auto status = p.colour_at(24, 0);
  EXPECT_TRUE(status.reverse) << "the status line (black on grey) in reverse video";
  EXPECT_EQ(status.bg_index, -1);
  auto title = p.colour_at(0, 0);
  EXPECT_EQ(title.fg_index, -1) << "no colour at all";
  EXPECT_TRUE(title.bold) << "bright as intensity";
  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
  const std::string& raw = p.raw_output();
  auto codes = test::sgr_codes(raw);
  for (const std::string& code : codes) EXPECT_TRUE(test::vt100_rendition(code)) << "SGR " << code;
  EXPECT_NE(std::find(codes.begin(), codes.end(), "7"), codes.end()) << "reverse video used";
  for (const char* never : {"\x1b[?1049", "\x1b[>", "\x1b[?1036"})
    EXPECT_EQ(raw.find(never), std::string::npos) << "sent " << never;
  EXPECT_EQ(raw.rfind("\x1b[2J"), raw.find("\x1b[2J")) << "cleared once, for the first page, never at the end";
  EXPECT_NE(raw.find("before the demo\r\n\x1b[30;1H" + std::string(30, '\n')), std::string::npos)
      << "the user's lines scrolled up out of the way";
  std::string screen = p.screen_dump();
  EXPECT_EQ(screen.find("Demo: ☺ Привет, мир"), 0u) << "the page is left as drawn\n" << screen;
  EXPECT_TRUE(raw.ends_with("\x1b[25;1H\r\n")) << "the cursor on the line below the page";
  expect_modes_back(raw);
}

// The Linux console: 8 colours, no alternate screen, and no keyboard-mode requests, which it
// does not know.
TEST(terminal_process, the_linux_console_gets_eight_colours_and_no_mode_requests) {
  test::pty_process p(demo(25, 80, "linux"));
  ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
  auto title = p.colour_at(0, 0);
  EXPECT_EQ(title.bg_index, 4);
  EXPECT_EQ(title.fg_index, 7);
  EXPECT_TRUE(title.bold);
  p.send("\x1bx");
  EXPECT_EQ(p.wait_exit(), 0);
  expect_settings_back(p);
  const std::string& raw = p.raw_output();
  for (const char* never : {"\x1b[?1049", "\x1b[>", "\x1b[<u", "\x1b[?1036"})
    EXPECT_EQ(raw.find(never), std::string::npos) << "sent " << never;
  EXPECT_EQ(raw.rfind("\x1b[2J"), raw.find("\x1b[2J")) << "not cleared at the end";
  EXPECT_NE(p.screen_dump().find("Alt-X leaves"), std::string::npos) << p.screen_dump();
  expect_modes_back(raw);
}

// TERM=xterm says 8 colours; xterm itself is asked (XTGETTCAP for Co and RGB, XTVERSION, then
// the device attributes), as its control sequence document describes, and the page comes in
// what it says it shows. The answer is never a key; keys typed around it are.
constexpr const char* colour_question = "\x1bP+q436F;524742\x1b\\\x1b[>0q\x1b[c";
constexpr const char* xterm_attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

TEST(terminal_process, an_xterm_that_terminfo_undersells_is_asked_for_its_colours) {
  struct {
    const char* what;
    std::string reply;  // empty: the terminal answers nothing at all
    const char* title_pen;
    int title_fg;  // palette index libvterm holds, -1 for a direct colour
  } cases[] = {
      {"direct colour", std::string("\x1bP1+r436F=323536;524742=38\x1b\\") + xterm_attributes,
       "\x1b[0;38;2;255;255;255;48;2;0;0;170m", -1},
      {"xterm 379 as packaged: termcap refused, its version told",
       std::string("\x1bP>|XTerm(379)\x1b\\") + xterm_attributes, "\x1b[0;38;2;255;255;255;48;2;0;0;170m", -1},
      {"256 colours without direct colour", std::string("\x1bP1+r436F=323536;524742=2D31\x1b\\") + xterm_attributes,
       "\x1b[0;38;5;231;48;5;19m", 231},
      {"a terminal that knows no XTGETTCAP", std::string("\x1bP0+r\x1b\\") + xterm_attributes, "\x1b[0;37;44;1m", 7},
      {"a terminal that answers nothing", "", "\x1b[0;37;44;1m", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::pty_process p(demo(25, 80, "xterm"));
    p.vterm_answers(false);
    if (!c.reply.empty()) p.answer(colour_question, c.reply);
    ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
    const std::string& raw = p.raw_output();
    size_t asked = raw.find(colour_question), screen = raw.find("\x1b[?1049h"), page = raw.find("\x1b[0m\x1b[2J");
    ASSERT_NE(asked, std::string::npos) << "asked";
    EXPECT_EQ(raw.find(colour_question, asked + 1), std::string::npos) << "once";
    EXPECT_GT(asked, screen) << "on the page's screen";
    EXPECT_LT(asked, page) << "before the first frame";
    std::string first_frame = std::string("\x1b[0m\x1b[2J\x1b[H") + c.title_pen + "Demo";
    EXPECT_EQ(raw.compare(page, first_frame.size(), first_frame), 0) << "the first frame starts with the title's pen";
    EXPECT_EQ(p.colour_at(0, 0).fg_index, c.title_fg);
    p.send("b");
    EXPECT_TRUE(p.wait_for_text("key 3062  keys 1")) << "the answer was no key\n" << p.screen_dump();
    p.send("\x1bx");
    EXPECT_EQ(p.wait_exit(), 0);
    expect_settings_back(p);
    expect_main_screen_back(p);
  }
}

TEST(terminal_process, keys_typed_around_the_answer_and_an_answer_come_late_are_kept_apart) {
  {
    SCOPED_TRACE("keys around the answer");
    test::pty_process p(demo(25, 80, "xterm"));
    p.vterm_answers(false);
    p.answer(colour_question, std::string("a\x1bP1+r436F=323536;524742=38\x1b\\ч") + xterm_attributes);
    ASSERT_TRUE(p.wait_for_text("key 2DE7  keys 2")) << "a, then ч\n" << p.screen_dump();
    EXPECT_EQ(p.row_text(3).substr(0, 5), "key 1") << "the a (1E61) first\n" << p.screen_dump();
    p.send("\x1bx");
    EXPECT_EQ(p.wait_exit(), 0);
  }
  {
    SCOPED_TRACE("an answer after the question was given up");
    test::pty_process p(demo(25, 80, "xterm"));
    p.vterm_answers(false);
    ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
    EXPECT_EQ(p.colour_at(0, 0).fg_index, 7) << "eight colours";
    p.send(std::string("\x1bP1+r436F=323536;524742=38\x1b\\") + xterm_attributes);
    p.send("c");
    EXPECT_TRUE(p.wait_for_text("key 2E63  keys 1")) << "only the c\n" << p.screen_dump();
    p.send("\x1bx");
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

// Whatever decides today goes on deciding, and nothing is asked: $COLORTERM, a terminfo entry
// with 256 colours, a type that is no xterm.
TEST(terminal_process, only_an_xterm_that_terminfo_undersells_is_asked) {
  struct {
    const char* term;
    const char* colorterm;
  } cases[] = {{"xterm", "truecolor"}, {"xterm-256color", ""}, {"screen", ""}, {"linux", ""}, {"vt100", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm);
    test::pty_process::options o = demo(25, 80, c.term);
    o.env["COLORTERM"] = c.colorterm;
    test::pty_process p(o);
    ASSERT_TRUE(p.wait_for_text("Demo: ☺ Привет, мир")) << p.screen_dump();
    EXPECT_EQ(p.raw_output().find("\x1bP+q"), std::string::npos) << "asked";
    p.send("\x1bx");
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

TEST(terminal_process, no_terminal_is_a_clear_error) {
  std::string cmd = "COM1=none COM2=none COM3=none COM4=none " + test::test_program_path("terminal_demo") + " </dev/null 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  int status = pclose(f);
  EXPECT_NE(std::string(buf, n).find("standard input is not a terminal"), std::string::npos) << buf;
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
