// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal given back inside a real xterm (on a virtual X server of the test's own), where
// a window that shrinks keeps its cursor's row in view by moving the rows above it into the
// normal screen's scrollback: leaving from the size message must leave none of the page there.
// xterm prints its screen with its history (print-everything) to a FIFO of the test's own, and
// logs what it has taken in from the program to another, which wakes the test's waits.
// Skipped where xterm, Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/leaving_small_terminal.h"
#include "tests/support/output_fifo.h"
#include "tests/support/process_helpers.h"

namespace {

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(const std::string& cmd) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The process and its group: a printer command xterm started goes with it.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// A virtual X server on a display it picks itself, and one xterm on it.
class xterm_session {
 public:
  xterm_session(const std::string& dir, const std::string& script, int cols, int rows)
      : print_fifo_(dir + "/printed"), log_(dir + "/log") {
    int fds[2];
    if (!test::make_fifo(print_fifo_)) return;
    if (pipe(fds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      setpgid(0, 0);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and then the line end, and ends if the pipe is closed between the
    // two: the number is read up to its line end.
    std::string number;
    for (test::deadline limit(up_ms); number.find('\n') == std::string::npos && !limit.passed();) {
      pollfd p{fds[0], POLLIN, 0};
      char buf[16];
      ssize_t n = poll(&p, 1, limit.left_ms()) == 1 ? read(fds[0], buf, sizeof buf) : 0;
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return;
    display_ = ":" + number.substr(0, number.find('\n'));
    xterm_ = spawn("env DISPLAY=" + display_ + " xterm -geometry " + std::to_string(cols) + "x" + std::to_string(rows) +
                   " -l -lf " + log_.path() + " -xrm 'XTerm*printerCommand: cat > " + print_fifo_ + "'" +
                   " -xrm 'XTerm*printAttributes: 0'" +
                   " -xrm 'XTerm.VT100.translations: #override <Key>F12: print-everything()'" + " -e sh " + script);
    // Its window has its process id by the time xterm takes in the script's first lines.
    test::wait_until(
        [&] {
          std::istringstream ids(test::command_output("DISPLAY=" + display_ + " xdotool search --pid " +
                                                      std::to_string(xterm_) + " 2>/dev/null"));
          for (std::string id; std::getline(ids, id);)
            if (!id.empty()) window_ = id;
          return !window_.empty();
        },
        log_, up_ms);
  }
  ~xterm_session() {
    stop(xterm_);
    stop(xvfb_);
  }
  bool up() const { return !window_.empty(); }
  void xdotool(const std::string& args) const {
    test::command_output("DISPLAY=" + display_ + " xdotool windowfocus " + window_ + " " + args + " 2>/dev/null");
  }
  void key(const std::string& name) const { xdotool("key --window " + window_ + " " + name); }
  void resize(int cols, int rows) const {
    xdotool("windowsize --usehints " + window_ + " " + std::to_string(cols) + " " + std::to_string(rows));
  }
  // What xterm holds, its history included.
  std::string everything() const {
    return test::read_one_writer(print_fifo_, [&] { key("F12"); }, 5000);
  }
  // xterm logs only what it has parsed into its screen, so a print after the log shows text
  // shows it too.
  bool wait_for(const std::string& text) {
    return test::wait_until([&] { return everything().find(text) != std::string::npos; }, log_, up_ms);
  }

 private:
  // Waits end on what they wait for; this is for a slow machine (two cores, sanitizers).
  static constexpr int up_ms = 30000;
  std::string print_fifo_, display_, window_;
  test::output_fifo log_;
  pid_t xvfb_ = -1, xterm_ = -1;
};

// Made too small while the page was up with its cursor hidden (as in a program's menus), Alt-X
// at the size message, then the window enlarged: the user's lines are there, in order, and no
// row of the page is.
TEST(terminal_xterm, leaving_from_the_size_message_leaves_no_page_row_in_xterms_history) {
  for (const char* program : {"xterm", "Xvfb", "xdotool"})
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  test::scratch_dir dir("terminal_xterm");
  const std::string script = dir.file("run.sh");
  std::ofstream(script) << test::leaving_small_terminal_script() << "\n";
  xterm_session x(dir.path(), script, 80, 25);
  ASSERT_TRUE(x.up()) << "xterm did not come up";
  ASSERT_TRUE(x.wait_for("Alt-X leaves, F1 beeps")) << x.everything();
  x.resize(70, 22);
  ASSERT_TRUE(x.wait_for("The terminal is 70x22")) << x.everything();
  x.key("alt+x");
  ASSERT_TRUE(x.wait_for("exit status 1")) << x.everything();
  // xterm takes the resize before the key that prints: X delivers them in order.
  x.resize(100, 40);
  test::expect_screen_given_back_whole(x.everything());
}

}  // namespace
