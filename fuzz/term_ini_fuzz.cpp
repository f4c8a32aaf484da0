// SPDX-License-Identifier: GPL-2.0-or-later
// "Term.Ini" against any bytes: read as DOS text mode reads it (CR LF as LF, Ctrl-Z the end) in
// pieces of at most 38 characters, each ending at its LF or at the end, nothing lost or added.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "term/text_file.h"

namespace {

constexpr size_t piece_limit = 39;  // as Alt-S reads: at most 38 characters a piece

// The text a DOS program reads from bytes in text mode.
std::string dos_text(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1A') break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A NUL would end a piece as a C text; the file's lines are texts.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (char& c : bytes)
    if (c == '\0') c = ' ';
  std::FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);

  term::text_file_reader reader(f);
  char piece[piece_limit + 1];
  std::string joined;
  while (reader.get_line(piece, piece_limit)) {
    size_t n = std::strlen(piece);
    if (n == 0 || n > piece_limit - 1) std::abort();
    const char* lf = std::strchr(piece, '\n');
    if (lf && lf != piece + n - 1) std::abort();  // an LF ends its piece
    // A piece short of the limit without an LF is the file's last.
    if (!lf && n < piece_limit - 1 && joined.size() + n != dos_text(bytes).size()) std::abort();
    joined.append(piece, n);
  }
  std::fclose(f);
  if (joined != dos_text(bytes)) std::abort();
  return 0;
}
