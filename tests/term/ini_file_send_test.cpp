// SPDX-License-Identifier: GPL-2.0-or-later
// Alt-S: "Term.Ini" from the current directory, each line a command with its wait for "OK".
#include <sys/stat.h>
#include <unistd.h>

#include "tests/term/command_fixture.h"
#include "tests/support/scripted_keys.h"

namespace {

using test::command_test;

class ini_send_test : public command_test {
 protected:
  // Alt-S, and the time it took in ticks.
  double send_file() {
    const int64_t t0 = pc::now_us();
    term::handle_key(term::key_alt_s);
    const double took = double(pc::now_us() - t0) / test::tick_us;
    drain(100);
    return took;
  }
};

TEST_F(ini_send_test, every_line_is_sent_as_it_is_with_a_cr) {
  const std::string long_line(38, 'a');
  struct file_case {
    const char* name;
    std::string contents;
    std::string bytes;
  };
  const file_case cases[] = {
      {"LF lines", "ATZ\nAT\"N5\n", "ATZ\n\rAT\"N5\n\r"},
      {"CR LF lines", "ATZ\r\nAT\"N5\r\n", "ATZ\n\rAT\"N5\n\r"},
      {"the last line without LF", "ATZ\nATX", "ATZ\n\rATX\r"},
      {"an empty line", "\n", "\n\r"},
      {"38 characters and LF", long_line + "\n", long_line + "\r\n\r"},
      {"Ctrl-Z ends it", "ATZ\n\x1A" "ATX\n", "ATZ\n\r"},
      {"an empty file", "", ""},
  };
  answer_every_command();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    com1->sent_bytes.clear();
    write_file("Term.Ini", c.contents);
    send_file();
    EXPECT_EQ(sent(), c.bytes);
    EXPECT_EQ(term::ini_file, nullptr) << "closed again";
  }
  EXPECT_EQ(pc::beep_count(), 0) << "every command was answered";
}

TEST_F(ini_send_test, a_long_line_is_two_commands_each_with_its_wait) {
  write_file("Term.Ini", std::string(38, 'a') + "\n");
  keys({test::key_enter, test::key_enter});  // nothing answers: a message box for each
  align_to_tick();
  const int64_t t0 = pc::now_us();
  const double took = send_file();
  EXPECT_EQ(pc::beep_count(), 2);
  EXPECT_EQ(test::scripted_keys_left(), 0);
  EXPECT_NEAR(took, 2 * (40 + 7), 0.01);
  // The LF is queued only after the first piece's wait and pause (and leaves a character later).
  const auto& b = com1->sent_bytes;
  ASSERT_EQ(b.size(), 41u);
  EXPECT_EQ(b[38].ch, '\r');
  EXPECT_EQ(b[39].ch, '\n');
  EXPECT_NEAR(double(b[39].at_us - t0) / test::tick_us, 40 + 7, 0.05);
}

TEST_F(ini_send_test, esc_in_the_message_box_does_not_stop_the_file) {
  write_file("Term.Ini", "AT1\nAT2\nAT3\n");
  keys({term::key_esc, term::key_esc, term::key_esc});
  send_file();
  EXPECT_EQ(sent(), "AT1\n\rAT2\n\rAT3\n\r");
  EXPECT_EQ(pc::beep_count(), 3);
  EXPECT_EQ(test::scripted_keys_left(), 0);
}

TEST_F(ini_send_test, a_lower_case_ok_is_no_answer) {
  write_file("Term.Ini", "AT1\n");
  answer_every_command("\r\nok\r\n");
  keys({test::key_enter});
  send_file();
  EXPECT_EQ(pc::beep_count(), 1);
}

TEST_F(ini_send_test, a_missing_or_unreadable_file_does_nothing) {
  const test::screen_shot before = test::take_screen();
  EXPECT_LT(send_file(), 0.01);
  std::filesystem::create_directory("Term.Ini");
  EXPECT_LT(send_file(), 0.01);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(test::take_screen().cells, before.cells) << "no message";
  EXPECT_EQ(term::ini_file, nullptr);
}

// Not a regular file: Alt-S behaves as for a file that cannot be opened, and at once (a FIFO
// would otherwise hold the open, and every key, for ever).
TEST_F(ini_send_test, only_a_regular_file_is_sent_and_never_through_a_link) {
  write_file("commands", "ATZ\n");
  answer_every_command();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a symbolic link", [] { symlink("commands", "Term.Ini"); }},
      {"a FIFO", [] { mkfifo("Term.Ini", 0600); }},
  };
  for (const auto& [what, plant] : cases) {
    SCOPED_TRACE(what);
    plant();
    com1->sent_bytes.clear();
    EXPECT_EQ(send_file(), 0.0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(term::ini_file, nullptr);
    std::filesystem::remove("Term.Ini");
  }
}

}  // namespace
