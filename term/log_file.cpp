// SPDX-License-Identifier: GPL-2.0-or-later
// "term.log": opened safely, written through a buffer that reaches the file at every idle point
// and on every way out, and turned off, with the reason kept for the user, when a write fails.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pc/machine.h"
#include "pc/regular_file.h"
#include "term/state.h"
#include "term/texts.h"

namespace term {

namespace {

// The log holds the line's traffic (a station's password among it): a new file is the user's
// alone. An existing file keeps its mode; either way it is only ever appended to.
constexpr mode_t log_create_mode = 0600;

std::string failure;        // why the log was turned off, for the user once the program ends
bool flush_failed = false;  // an idle-point flush failed; LOG goes off at the next safe moment

void note_failure(int error) {
  if (failure.empty()) failure = std::string(texts::log_name) + ": " + std::strerror(error);
}

// Closes the log, keeping the reason when what was still buffered could not be written.
void close_log() {
  if (!log_file) return;
  errno = 0;
  if (std::fclose(log_file) != 0) note_failure(errno ? errno : EIO);
  log_file = nullptr;
}

// At every idle point the buffered log goes to the file: what was shown is on disk before the
// program waits. Only the flush happens here; the status line is the program's to change.
class log_flusher final : public pc::device {
 public:
  void before_idle(int64_t) override {
    if (log_file && !flush_failed && std::fflush(log_file) != 0) {
      note_failure(errno);
      flush_failed = true;
    }
  }
};

}  // namespace

bool log_open() {
  std::string why;
  int fd = pc::open_regular_file(texts::log_name, O_WRONLY | O_APPEND | O_CREAT, log_create_mode, why);
  if (fd < 0) return false;
  log_file = ::fdopen(fd, "ab");
  if (!log_file) ::close(fd);
  flush_failed = false;
  return log_file != nullptr;
}

void log_put(uint8_t ch) {
  if (!log_file) return;
  if (std::fputc(ch, log_file) == EOF) {
    note_failure(errno);
    flush_failed = true;
  }
  log_settle();
}

void log_settle() {
  if (!flush_failed) return;
  flush_failed = false;
  close_log();
  show_log_indicator(0);
}

void log_close() { close_log(); }

void log_watch() {
  pc::attach(std::make_unique<log_flusher>());
  pc::at_exit(close_log);
}

std::string log_take_failure() {
  close_log();
  std::string text = failure;
  failure.clear();
  return text;
}

}  // namespace term
