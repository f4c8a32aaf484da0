// SPDX-License-Identifier: GPL-2.0-or-later
// Process tests with serial devices: a pty pair standing for a device whose far end the test
// drives, the simulated station as a program of its own on a new pty, the programs of build/bin
// in a pty with their COM mapping, and checks on termios. Every process test starts its
// programs and devices through these, so there is one way of doing each.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty_process.h"

namespace test {

// A deadline for polling loops: every wait in a process test is bounded by one.
class deadline {
 public:
  explicit deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool passed() const { return std::chrono::steady_clock::now() >= end_; }
  // What is left, in whole milliseconds, never negative.
  int left_ms() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// The settings of a new pty, as the kernel gives them.
termios fresh_pty_settings();
// Cooked settings at 9600 baud: a device as a user leaves it, at a speed unlike the programs'.
termios cooked_device_settings();
// Raw settings (cfmakeraw): a device that passes every byte as it is.
termios raw_device_settings();
// Equal in every field a program may change (flags, speeds, VMIN and VTIME); the message
// names the fields that differ.
::testing::AssertionResult same_settings(const termios& expected, const termios& actual);
// Raw as a program's wire sets a device up: no canonical input, no echo, no signals.
bool raw_settings(const termios& t);

// Whether the process pid ends within ms (its pidfd becomes readable when it does); a child
// is left to be reaped.
bool ends_within(pid_t pid, int ms);
// The child's exit status, reaped, once it ends within ms (128 + signal for a signal death);
// -1 on time-out.
int exit_status_within(pid_t pid, int ms);

// SIGQUIT's default action would leave a core file behind for every run.
void no_core_files();

// In a forked child: run the built program with these arguments; exits 127 if it cannot.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args);

// A pty pair: its slave is the serial device a program opens (by path); the test writes to the
// master and reads what the program sent. The test keeps a descriptor of the slave of its own,
// so the device's settings can be looked at before, during and after the program.
class far_end {
 public:
  explicit far_end(const termios& settings = cooked_device_settings());
  ~far_end();
  far_end(const far_end&) = delete;
  far_end& operator=(const far_end&) = delete;

  const std::string& path() const { return path_; }
  // The device's settings now.
  termios settings() const;
  // The settings it had when it was made.
  const termios& original() const { return original_; }
  void send(const std::string& bytes);
  // Reads what the program sent until it holds want (from the start of what was read since
  // the last forget) or the time runs out.
  bool read_until(const std::string& want, int timeout_ms = 5000);
  // Reads until at least n bytes have come since the last forget.
  bool read_at_least(size_t n, int timeout_ms = 5000);
  // Reads for a while and returns how many bytes came meanwhile.
  size_t read_for(int ms);
  const std::string& received() const { return got_; }
  // Everything received since the last forget, after reading for up to ms or until it holds
  // want (when want is not empty).
  const std::string& received(int ms, const std::string& want = {});
  void forget() { got_.clear(); }
  // Both ends closed: to the program the device is gone, as an adapter that is pulled.
  void hang_up();

 private:
  bool read_once(int timeout_ms);
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios original_{};
  std::string got_;
};

// stationsim serving on a new pty (its options, then --pty); its path is the first line of its
// standard output. Every process test that needs the station program starts it this way.
class station_process {
 public:
  explicit station_process(const std::vector<std::string>& options = {});
  ~station_process();
  station_process(const station_process&) = delete;
  station_process& operator=(const station_process&) = delete;

  // The pty's path; empty when the station did not start.
  const std::string& pty_path() const { return path_; }
  pid_t pid() const { return pid_; }
  // Sends sig and waits for the exit status (128 + signal for a signal death, -1 on time-out).
  int stop(int sig, int timeout_ms = 5000);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string path_;
};

// A directory of its own under the temporary directory, removed with everything in it.
class scratch_dir {
 public:
  explicit scratch_dir(const std::string& what = "process_test");
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string file_text(const std::string& path);
// What a shell command writes on its standard output, once it has ended.
std::string command_output(const std::string& command);

// A program of build/bin (stationcfg or term) in an 80x25 pty with COM1 as given and COM2 to
// COM4 switched off, whatever the test's environment holds; run in cwd when it is given.
pty_process::options program_in_pty(const std::string& program, const std::string& com1,
                                    const std::vector<std::string>& args = {}, const std::string& cwd = {});
// The same start with a line printed on the user's screen first, to see the main screen come
// back after the program.
pty_process::options with_line_before(pty_process::options how, const std::string& line);
inline constexpr const char* before_line = "before the program";

// The screen's rows one after the other, without line ends: a message the terminal wrapped
// reads as one.
std::string screen_text(const pty_process& p);

// Reads the program's output until the screen no longer holds text.
bool wait_for_text_gone(pty_process& p, const std::string& text, int timeout_ms = 5000);

// Keys as the user's terminal sends them.
inline constexpr const char* key_f1 = "\x1bOP";
inline constexpr const char* key_f2 = "\x1bOQ";
inline constexpr const char* key_pgup = "\x1b[5~";
inline constexpr const char* key_page_up = key_pgup;
inline constexpr const char* key_alt_c = "\x1b" "c";
inline constexpr const char* key_alt_e = "\x1b" "e";
inline constexpr const char* key_alt_h = "\x1b" "h";
inline constexpr const char* key_alt_s = "\x1b" "s";
inline constexpr const char* key_alt_x = "\x1b" "x";
inline constexpr const char* key_esc_alone = "\x1b";

// Points the symbolic link at target, replacing what it pointed at in one step (rename), so a
// program that opens the link never finds it missing.
bool repoint_link(const std::string& link, const std::string& target);

}  // namespace test
