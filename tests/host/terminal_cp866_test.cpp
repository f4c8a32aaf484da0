// SPDX-License-Identifier: GPL-2.0-or-later
// The code page 866 table the screen is shown with, checked against glibc's iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>

#include "pc/cp866.h"

namespace {

// glibc's reading of one CP866 byte, or -1.
long iconv_cp866(iconv_t cd, uint8_t byte) {
  char in[1] = {char(byte)};
  uint32_t out[2] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t in_left = 1, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &in_left, &outp, &out_left) == size_t(-1)) return -1;
  return long(out[0]);
}

TEST(terminal_cp866, printable_range_matches_iconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP866");
  ASSERT_NE(cd, iconv_t(-1)) << "glibc has no CP866 converter";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // DEL shows its PC glyph
    EXPECT_EQ(long(pc::cp866_unicode[size_t(b)]), iconv_cp866(cd, uint8_t(b))) << "byte " << std::hex << b;
  }
  iconv_close(cd);
}

TEST(terminal_cp866, control_codes_show_their_pc_glyphs) {
  EXPECT_EQ(pc::cp866_unicode[0x00], U' ') << "NUL is a blank";
  EXPECT_EQ(pc::cp866_unicode[0x01], U'☺');
  EXPECT_EQ(pc::cp866_unicode[0x02], U'☻');
  EXPECT_EQ(pc::cp866_unicode[0x03], U'♥');
  EXPECT_EQ(pc::cp866_unicode[0x1E], U'▲');
  EXPECT_EQ(pc::cp866_unicode[0x1F], U'▼');
  EXPECT_EQ(pc::cp866_unicode[0x7F], U'⌂');
  // Every glyph a terminal could take for a control code or draw two cells wide would break
  // the page's layout.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int b = 1; b < 0x100; ++b) {
    char32_t cp = pc::cp866_unicode[size_t(b)];
    EXPECT_EQ(wcwidth(wchar_t(cp)), 1) << "byte " << std::hex << b << " U+" << uint32_t(cp);
  }
}

TEST(terminal_cp866, every_byte_has_a_glyph_of_its_own) {
  std::set<char32_t> seen;
  for (int b = 1; b < 0x100; ++b) {
    EXPECT_TRUE(seen.insert(pc::cp866_unicode[size_t(b)]).second) << "byte " << std::hex << b;
    EXPECT_EQ(pc::cp866_from_unicode(pc::cp866_unicode[size_t(b)]), b) << "byte " << std::hex << b;
  }
}

}  // namespace
