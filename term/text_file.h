// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a file as a DOS program does in text mode: a CR LF pair reads as LF, and Ctrl-Z ends
// the file. Lines come in pieces, as the C library's line read gives them.
#pragma once

#include <cstddef>
#include <cstdio>

namespace term {

class text_file_reader {
 public:
  explicit text_file_reader(std::FILE* file) : file_(file) {}
  // The next character, or EOF at the end (or at Ctrl-Z, or on a read error).
  int get();
  // Reads up to limit - 1 characters into buffer, stopping after an LF, and ends them with
  // NUL. false at the end of the file with nothing read, or on a read error.
  bool get_line(char* buffer, size_t limit);

 private:
  int raw();
  std::FILE* file_;
  int held_ = EOF;     // a character read ahead after a CR
  bool ended_ = false; // Ctrl-Z seen: nothing after it is read
};

}  // namespace term
