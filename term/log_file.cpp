// SPDX-License-Identifier: GPL-2.0-or-later
// "term.log": opened safely, written through a buffer that reaches the file at every idle point
// and on every way out, and turned off, with the reason kept for the user, when a write fails.
// It holds the text the screen was given, never a part of an escape sequence.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/regular_file.h"
#include "pc/machine.h"
#include "term/state.h"
#include "term/texts.h"

namespace term {

namespace {

// The log holds the line's traffic (a station's password among it): a new file is the user's
// alone. An existing file keeps its mode; either way it is only ever appended to.
constexpr mode_t log_create_mode = 0600;

std::string failure;        // why the log was turned off, for the user once the program ends
bool flush_failed = false;  // an idle-point flush failed; LOG goes off at the next safe moment

// Where the characters given to the screen stand, as ECMA-48 frames escape sequences (a wider
// set than the console carries out): followed whether or not the log is open, so that a log
// turned on in the middle of a sequence does not take its tail for text.
enum class shown_stage : uint8_t { text, escape, control_sequence, control_string, string_escape };
shown_stage stage = shown_stage::text;

constexpr uint8_t ch_bel = 0x07, ch_lf = 0x0A, ch_cr = 0x0D, ch_can = 0x18, ch_sub = 0x1A, ch_esc = 0x1B;

bool in_range(uint8_t ch, uint8_t low, uint8_t high) { return ch >= low && ch <= high; }

// Whether ch is text for the log. An escape sequence (ESC, intermediates 0x20-0x2F, a final
// byte) or a control sequence (ESC [, parameters and intermediates 0x20-0x3F, a final byte)
// is left out whole; a byte that cannot go on with it ends it and is left out as its last, as
// the console takes it for the final character of a sequence it does not know. A control
// string (ESC ] as a window title, ESC P, ESC X, ESC ^, ESC _) is left out up to its BEL or ST
// (ESC \), or a CAN or SUB that cancels it; a line end that comes first ends it and is logged,
// so a lost terminator costs no more than the rest of that line.
bool shown_as_text(uint8_t ch) {
  switch (stage) {
    case shown_stage::text:
      if (ch != ch_esc) return true;
      stage = shown_stage::escape;
      return false;
    case shown_stage::escape:
      if (ch == '[')
        stage = shown_stage::control_sequence;
      else if (ch == ']' || ch == 'P' || ch == 'X' || ch == '^' || ch == '_')
        stage = shown_stage::control_string;
      else if (!in_range(ch, 0x20, 0x2F))
        stage = shown_stage::text;
      return false;
    case shown_stage::control_sequence:
      if (!in_range(ch, 0x20, 0x3F)) stage = shown_stage::text;
      return false;
    case shown_stage::control_string:
      if (ch == ch_cr || ch == ch_lf) {
        stage = shown_stage::text;
        return true;
      }
      if (ch == ch_esc) stage = shown_stage::string_escape;
      if (ch == ch_bel || ch == ch_can || ch == ch_sub) stage = shown_stage::text;
      return false;
    case shown_stage::string_escape:
      if (ch == '\\') {
        stage = shown_stage::text;
        return false;
      }
      stage = shown_stage::escape;  // the string ends, and a sequence begins
      return shown_as_text(ch);
  }
  return false;
}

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
  int fd = host::open_regular_file(texts::log_name, O_WRONLY | O_APPEND | O_CREAT, log_create_mode, why);
  if (fd < 0) return false;
  log_file = ::fdopen(fd, "ab");
  if (!log_file) ::close(fd);
  flush_failed = false;
  return log_file != nullptr;
}

void log_put(uint8_t ch) {
  if (!shown_as_text(ch) || !log_file) return;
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

void log_reset() {
  stage = shown_stage::text;
  log_take_failure();
}

std::string log_take_failure() {
  close_log();
  std::string text = failure;
  failure.clear();
  return text;
}

}  // namespace term
