// For tests of the term program itself: the far end of its COM1 (a pty the test drives, or the
// stationsim program on a pty), a scratch directory to run it in, and its options.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/pty_process.h"

namespace test {

// A pty whose slave is COM1; the test reads and writes the master.
class pty_peer {
 public:
  pty_peer() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, path_, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~pty_peer() {
    close(master_);
    close(slave_);
  }
  pty_peer(const pty_peer&) = delete;
  pty_peer& operator=(const pty_peer&) = delete;
  std::string path() const { return path_; }
  void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything received so far, read for up to ms or until it holds want.
  const std::string& received(int ms, const std::string& want = {}) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline && (want.empty() || got_.find(want) == std::string::npos)) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[256];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) got_.append(buf, size_t(n));
      }
    }
    return got_;
  }

 private:
  int master_ = -1, slave_ = -1;
  char path_[128] = {};
  std::string got_;
};

// stationsim --pty, stopped with SIGTERM at the end.
class station_process {
 public:
  station_process() {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::string bin = bin_path("stationsim");
      execl(bin.c_str(), bin.c_str(), "--pty", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    // The first line of its output is the pty's path.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    path_ = text.substr(0, text.find('\n'));
  }
  ~station_process() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  station_process(const station_process&) = delete;
  station_process& operator=(const station_process&) = delete;
  const std::string& path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string path_;
};

// A directory of its own for the files term reads and writes.
class scratch_dir {
 public:
  scratch_dir() {
    char name[] = "/tmp/term_process_XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~scratch_dir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// term with COM1 on the given device, run in dir.
inline pty_process::options term_on(const std::string& com1, const scratch_dir& dir) {
  pty_process::options o;
  o.argv = {bin_path("term")};
  o.env = {{"TERM", "xterm-256color"}, {"COM1", com1}, {"COM2", "none"}, {"COM3", "none"}, {"COM4", "none"}};
  o.cwd = dir.path();
  return o;
}

// Reads the program's output until the screen no longer holds text.
inline bool wait_for_text_gone(pty_process& p, const std::string& text, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (p.screen_dump().find(text) == std::string::npos) return true;
    p.pump(20);
  }
  return false;
}

// Terminal key sequences.
inline constexpr const char* key_f1 = "\x1bOP";
inline constexpr const char* key_f2 = "\x1bOQ";
inline constexpr const char* key_pgup = "\x1b[5~";
inline constexpr const char* key_alt_c = "\x1b" "c";
inline constexpr const char* key_alt_e = "\x1b" "e";
inline constexpr const char* key_alt_h = "\x1b" "h";
inline constexpr const char* key_alt_s = "\x1b" "s";
inline constexpr const char* key_alt_x = "\x1b" "x";

}  // namespace test
