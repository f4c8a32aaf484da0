// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include "pc/cp866.h"
#include "tests/support/process_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test {

std::string bin_path(const std::string& program) {
  if (const char* dir = std::getenv("KIRSA_BIN")) return std::string(dir) + "/" + program;
  static const std::string beside = [] {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("build/bin") : (self.parent_path().parent_path() / "bin").string();
  }();
  return beside + "/" + program;
}

std::string test_program_path(const std::string& program) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()).string() + "/" + program;
}

struct pty_process::vt {
  VTerm* term = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 25, cols = 80;
  bool* alt = nullptr;
  bool cursor_visible = true;
  ~vt() {
    if (term) vterm_free(term);
  }
};

namespace {

int settermprop(VTermProp prop, VTermValue* val, void* user) {
  auto* v = static_cast<pty_process::vt*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) *v->alt = val->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) v->cursor_visible = val->boolean;
  return 1;
}

const VTermScreenCallbacks screen_callbacks = [] {
  VTermScreenCallbacks cb{};
  cb.settermprop = settermprop;
  return cb;
}();


}  // namespace

pty_process::pty_process(const options& opts) : vt_(std::make_unique<vt>()) {
  vt_->rows = opts.rows;
  vt_->cols = opts.cols;
  vt_->term = vterm_new(opts.rows, opts.cols);
  vterm_set_utf8(vt_->term, 1);
  vt_->screen = vterm_obtain_screen(vt_->term);
  vt_->alt = &altscreen_;
  vterm_screen_set_callbacks(vt_->screen, &screen_callbacks, vt_.get());
  vterm_screen_enable_altscreen(vt_->screen, 1);
  vterm_screen_reset(vt_->screen, 1);

  winsize ws{};
  ws.ws_row = uint16_t(opts.rows);
  ws.ws_col = uint16_t(opts.cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // Direct colour is the test's to ask for, not the surrounding terminal's.
    unsetenv("COLORTERM");
    for (auto& [k, v] : opts.env) setenv(k.c_str(), v.c_str(), 1);
    if (!getenv("TERM")) setenv("TERM", "xterm-256color", 1);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (auto& a : opts.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Later children must not inherit this program's terminal.
  fcntl(master_, F_SETFD, fcntl(master_, F_GETFD) | FD_CLOEXEC);
}

pty_process::~pty_process() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void pty_process::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

void pty_process::feed(const char* data, size_t n) {
  raw_.append(data, n);
  vterm_input_write(vt_->term, data, n);
  for (auto it = answers_.begin(); it != answers_.end();) {
    if (raw_.find(it->first) == std::string::npos) {
      ++it;
      continue;
    }
    send(it->second);
    it = answers_.erase(it);
  }
  // Answer the terminal's queries (cursor position reports and the like) as a terminal would.
  char out[256];
  size_t len;
  while ((len = vterm_output_read(vt_->term, out, sizeof out)) > 0)
    if (vterm_answers_) send(std::string(out, len));
}

void pty_process::pump(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, int(left));
    if (r > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        feed(buf, size_t(n));
        continue;
      }
      // EIO: the child closed its side (it has exited).
      if (!exited_) {
        int st;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
          exited_ = true;
          status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
      }
      if (exited_) return;
      // The child's side is closed but the child is not reaped yet: wait for its exit itself
      // rather than for the master, which now reports a hang-up at once.
      ends_within(pid_, int(left));
      continue;
    }
    if (left == 0) return;
  }
}

bool pty_process::wait_for_text(const std::string& utf8, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (screen_dump().find(utf8) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || exited_) return false;
    pump(int(std::min<int64_t>(left, 20)));
  }
}

int pty_process::wait_exit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    pump(20);
    if (exited_) break;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pump(50);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
  }
  return status_;
}

std::string pty_process::row_text(int row) const {
  std::string out;
  for (int col = 0; col < vt_->cols; ++col) {
    VTermScreenCell c;
    VTermPos pos{row, col};
    vterm_screen_get_cell(vt_->screen, pos, &c);
    uint32_t cp = c.chars[0] ? c.chars[0] : ' ';
    pc::append_utf8(out, cp);
  }
  return out;
}

std::string pty_process::screen_dump() const {
  std::string out;
  for (int r = 0; r < vt_->rows; ++r) out += row_text(r) + "\n";
  return out;
}

pty_process::cursor_position pty_process::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->term), &pos);
  return {pos.row, pos.col, vt_->cursor_visible};
}

pty_process::cell_colour pty_process::colour_at(int row, int col) const {
  VTermScreenCell c;
  VTermPos pos{row, col};
  vterm_screen_get_cell(vt_->screen, pos, &c);
  cell_colour out;
  if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) out.fg_index = c.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) out.bg_index = c.bg.indexed.idx;
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

}  // namespace test
