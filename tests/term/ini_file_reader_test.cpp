// SPDX-License-Identifier: GPL-2.0-or-later
// A file read as a DOS program reads it in text mode, line by line in pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "term/text_file.h"

namespace {

std::vector<std::string> pieces_of(const std::string& bytes, size_t limit) {
  std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (bytes.empty()) f = std::tmpfile();
  std::vector<std::string> out;
  if (!f) return out;
  term::text_file_reader reader(f);
  std::vector<char> buffer(limit + 1);
  while (reader.get_line(buffer.data(), limit)) out.emplace_back(buffer.data());
  std::fclose(f);
  return out;
}

TEST(ini_file_reader, lines_in_pieces) {
  const std::string long_line(38, 'a');
  struct file_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const file_case cases[] = {
      {"LF lines", "AT1\nAT2\n", {"AT1\n", "AT2\n"}},
      {"CR LF lines read as LF", "AT1\r\nAT2\r\n", {"AT1\n", "AT2\n"}},
      {"a lone CR stays", "A\rB\n", {"A\rB\n"}},
      {"CR CR LF", "A\r\r\n", {"A\r\n"}},
      {"a CR at the end", "A\r", {"A\r"}},
      {"the last line without an end", "AT1\nATZ", {"AT1\n", "ATZ"}},
      {"an empty line", "\n\nX\n", {"\n", "\n", "X\n"}},
      {"an empty file", "", {}},
      {"Ctrl-Z ends the file", "AT1\n\x1A" "AT2\n", {"AT1\n"}},
      {"Ctrl-Z inside a line", "AT\x1A" "1\n", {"AT"}},
      {"Ctrl-Z after a CR", "A\r\x1A" "B", {"A\r"}},
      {"38 characters and LF", long_line + "\n", {long_line, "\n"}},
      {"37 characters and LF", long_line.substr(1) + "\n", {long_line.substr(1) + "\n"}},
      {"CR LF after 37 characters", long_line.substr(1) + "\r\n", {long_line.substr(1) + "\n"}},
      {"80 characters", std::string(80, 'b') + "\n", {std::string(38, 'b'), std::string(38, 'b'), "bbbb\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces_of(c.bytes, 39), c.pieces) << c.name;
}

TEST(ini_file_reader, nothing_after_the_end) {
  std::string bytes = "X\x1AY\n";
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "r");
  ASSERT_NE(f, nullptr);
  term::text_file_reader reader(f);
  EXPECT_EQ(reader.get(), 'X');
  EXPECT_EQ(reader.get(), EOF);
  EXPECT_EQ(reader.get(), EOF) << "Ctrl-Z stays the end";
  std::fclose(f);
}

}  // namespace
