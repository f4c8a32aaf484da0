// Process tests with serial devices: a pty pair standing for a device whose far end the test
// drives, the simulated station as a program of its own on a new pty, and checks on termios.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
// Equal in every field a program may change (flags, speeds, VMIN and VTIME); the message
// names the fields that differ.
::testing::AssertionResult same_settings(const termios& expected, const termios& actual);
// Raw as a program's wire sets a device up: no canonical input, no echo, no signals.
bool raw_settings(const termios& t);

// SIGQUIT's default action would leave a core file behind for every run.
void no_core_files();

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

// stationsim serving on a new pty; its path is the first line of its standard output.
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
  explicit scratch_dir(const std::string& what);
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the symbolic link at target, replacing what it pointed at in one step (rename), so a
// program that opens the link never finds it missing.
bool repoint_link(const std::string& link, const std::string& target);

}  // namespace test
