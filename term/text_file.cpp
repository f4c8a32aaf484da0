// SPDX-License-Identifier: GPL-2.0-or-later
#include "term/text_file.h"

namespace term {

namespace {
constexpr int ch_lf = 0x0A, ch_cr = 0x0D, ch_ctrl_z = 0x1A;
}

int text_file_reader::raw() {
  if (held_ != EOF) {
    int c = held_;
    held_ = EOF;
    return c;
  }
  return std::fgetc(file_);
}

int text_file_reader::get() {
  if (ended_) return EOF;
  int c = raw();
  if (c == ch_ctrl_z) c = EOF;
  if (c == ch_cr) {
    int next = raw();
    if (next == ch_lf) return ch_lf;
    held_ = next;  // a lone CR stays a CR
  }
  if (c == EOF) ended_ = true;
  return c;
}

bool text_file_reader::get_line(char* buffer, size_t limit) {
  if (limit == 0) return false;
  size_t n = 0;
  while (n + 1 < limit) {
    int c = get();
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == ch_lf) break;
  }
  buffer[n] = '\0';
  if (std::ferror(file_)) return false;
  return n > 0;
}

}  // namespace term
