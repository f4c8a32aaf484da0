// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal given back inside a real terminal multiplexer: tmux keeps a normal screen with
// its scrollback and an alternate screen, resizes them as a window does, and shows what the
// user would see afterwards, history included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "tests/host/leaving_small_terminal.h"
#include "tests/support/output_fifo.h"
#include "tests/support/process_helpers.h"

namespace {

// A tmux server of the test's own (a socket of its own for each one, no configuration),
// killed at the end and waited for: kill-server returns while the server is still going, and
// a command sent to that socket meanwhile goes to the server that is ending.
class tmux_server {
 public:
  explicit tmux_server(const std::string& dir)
      : socket_("kirsa-test-" + std::to_string(getpid()) + "-" + std::to_string(++servers_made)),
        output_(dir + "/pane-output") {}
  ~tmux_server() {
    const std::string pid = run("display-message -p -t t '#{pid}'");
    run("kill-server");
    if (pid.empty()) return;
    EXPECT_TRUE(test::ends_within(pid_t(std::stol(pid)), 10000)) << "tmux server " << pid;
  }
  // The output of one tmux command.
  std::string run(const std::string& args) const {
    return test::command_output("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  // The pane with its whole history, as the user could scroll through it.
  std::string everything() const { return run("capture-pane -p -t t -S - -E -"); }
  // Once the session is there: what its pane takes in is copied to the FIFO, so a wait looks
  // at the pane again only when the program has written something.
  void watch_output() { run("pipe-pane -t t 'cat > " + output_.path() + "'"); }
  bool wait_for(const std::string& text) {
    // Waits end when the text comes; the deadline is for a slow machine (two cores, sanitizers).
    return test::wait_until([&] { return everything().find(text) != std::string::npos; }, output_, 30000);
  }

 private:
  static inline int servers_made = 0;
  std::string socket_;
  test::output_fifo output_;
};

// Alt-X at the size message, then the window enlarged: the user's earlier lines are all there
// and not one row of the page (or of the message) is left on the normal screen or in its
// history. Both ways of getting there: started too small, and made too small while the page
// was up.
TEST(terminal_tmux, leaving_from_the_size_message_gives_the_screen_back_whole) {
  struct {
    const char* name;
    int start_cols, start_rows;
  } cases[] = {{"started at 70x22", 70, 22}, {"shrunk from 80x25 to 70x22", 80, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::scratch_dir dir("terminal_tmux");
    tmux_server tmux(dir.path());
    tmux.run("new-session -d -s t -x " + std::to_string(c.start_cols) + " -y " + std::to_string(c.start_rows) +
             " '" + test::leaving_small_terminal_script() + "'");
    tmux.watch_output();
    if (c.start_rows >= 25) {
      ASSERT_TRUE(tmux.wait_for("Alt-X leaves, F1 beeps")) << tmux.everything();
      tmux.run("resize-window -t t -x 70 -y 22");
    }
    ASSERT_TRUE(tmux.wait_for("The terminal is 70x22")) << tmux.everything();
    tmux.run("send-keys -t t M-x");
    ASSERT_TRUE(tmux.wait_for("exit status 1")) << tmux.everything();
    tmux.run("resize-window -t t -x 100 -y 40");
    test::expect_screen_given_back_whole(tmux.everything());
  }
}

}  // namespace
