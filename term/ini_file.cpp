// SPDX-License-Identifier: GPL-2.0-or-later
// Alt-S: "Term.Ini" sent line by line, each piece a command of its own with its wait for "OK".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/regular_file.h"

#include "term/line_commands.h"
#include "term/text_file.h"
#include "term/texts.h"

namespace term {

namespace {
// A line read into a 40-byte buffer with a limit of 39: pieces of at most 38 characters.
constexpr size_t piece_buffer = 40;
constexpr size_t piece_limit = 39;
constexpr uint32_t ini_answer_ticks = 40;  // about 2.2 s

// Only a regular file, never through a symbolic link: a FIFO by that name would hold the
// program (and every key) in the open or the first read for ever.
std::FILE* open_ini() {
  std::string why;
  int fd = host::open_regular_file(texts::ini_name, O_RDONLY, 0, why);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) ::close(fd);
  return f;
}

}  // namespace

void send_ini_file(uint16_t) {
  ini_file = open_ini();
  if (!ini_file) return;  // a missing or unreadable file: nothing to do, nothing said
  text_file_reader reader(ini_file);
  char piece[piece_buffer];
  // An unanswered line gets its message box; the next one is sent all the same.
  while (reader.get_line(piece, piece_limit)) {
    send_string(piece);
    send_string(texts::command_end);
    expect_ok(ini_answer_ticks);
  }
  std::fclose(ini_file);
  ini_file = nullptr;
}

}  // namespace term
