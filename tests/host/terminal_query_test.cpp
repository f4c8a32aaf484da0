// SPDX-License-Identifier: GPL-2.0-or-later
// The colour question to an xterm and its answers, as xterm's control sequence document gives
// them: XTGETTCAP is DCS + q Pt ST with the names in hex, separated by ';'; the answer is
// DCS 1 + r Pt ST with name=value pairs (both in hex) for known names, DCS 0 + r ST for an
// unknown one; "Co" is the number of colours, "RGB" the bits of direct colour per primary (or
// -1). XTVERSION (CSI > 0 q) is answered DCS > | text ST, xterm's text being XTerm(patch).
// Primary device attributes come back as CSI ? Ps ; ... c.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal_query.h"

namespace {

using host::colour_depth;

// "Co" 436F, "RGB" 524742; "256" 323536, "8" 38, "-1" 2D31, "8/8/8" 382F382F38, "88" 3838.
constexpr const char* vt420_attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

TEST(terminal_query, the_question_asks_for_colours_direct_colour_the_version_then_the_attributes) {
  EXPECT_EQ(host::colour_query(), "\x1bP+q436F;524742\x1b\\\x1b[>0q\x1b[c");
}

TEST(terminal_query, each_answer_gives_its_colours) {
  struct {
    const char* what;
    std::string input;
    colour_depth known, depth;
    bool complete;
  } cases[] = {
      {"direct colour", std::string("\x1bP1+r436F=323536;524742=38\x1b\\") + vt420_attributes, colour_depth::eight,
       colour_depth::direct, true},
      {"direct colour, widths apart", std::string("\x1bP1+r436F=323536;524742=382F382F38\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::direct, true},
      {"lower case hex names", std::string("\x1bP1+r436f=323536;524742=38\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::direct, true},
      {"256 colours, no direct colour", std::string("\x1bP1+r436F=323536;524742=2D31\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::palette256, true},
      {"256 colours; RGB unknown, so named without a value",
       std::string("\x1bP1+r436F=323536;524742\x1b\\") + vt420_attributes, colour_depth::eight,
       colour_depth::palette256, true},
      {"88 colours", std::string("\x1bP1+r436F=3838\x1b\\") + vt420_attributes, colour_depth::eight,
       colour_depth::sixteen, true},
      {"never fewer than terminfo says", std::string("\x1bP1+r436F=38\x1b\\") + vt420_attributes,
       colour_depth::sixteen, colour_depth::sixteen, true},
      {"an unknown name", std::string("\x1bP0+r\x1b\\") + vt420_attributes, colour_depth::eight, colour_depth::eight,
       true},
      {"attributes alone: no XTGETTCAP", "\x1b[?1;2c", colour_depth::eight, colour_depth::eight, true},
      {"the attributes not yet", "\x1bP1+r436F=323536;524742=38\x1b\\", colour_depth::eight, colour_depth::direct,
       false},
      {"nothing", "", colour_depth::eight, colour_depth::eight, false},
      {"xterm 379 as packaged: termcap queries refused, its version told",
       std::string("\x1bP>|XTerm(379)\x1b\\") + vt420_attributes, colour_depth::eight, colour_depth::direct, true},
      {"an xterm before direct colour", std::string("\x1bP>|XTerm(330)\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::palette256, true},
      {"the termcap answer before the version",
       std::string("\x1bP1+r436F=323536;524742=2D31\x1b\\\x1bP>|XTerm(379)\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::palette256, true},
      {"another terminal's version", std::string("\x1bP>|kitty(0.26.5)\x1b\\") + vt420_attributes,
       colour_depth::eight, colour_depth::eight, true},
      {"a broken value", std::string("\x1bP1+r436F=3G\x1b\\") + vt420_attributes, colour_depth::eight,
       colour_depth::eight, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::colour_answer a = host::read_colour_answer(c.input, c.known);
    EXPECT_EQ(int(a.depth), int(c.depth));
    EXPECT_EQ(a.complete, c.complete);
    EXPECT_EQ(a.other_input, "") << "nothing but answers";
  }
}

// Keys typed while the question is out are the user's: they go on to the keyboard in order,
// whatever stands between them.
TEST(terminal_query, keys_around_the_answers_are_kept_in_order) {
  std::string input = std::string("a\x1b[A") + "\x1bP1+r436F=323536;524742=38\x1b\\" + "ч" + vt420_attributes + "\x1bx";
  host::colour_answer a = host::read_colour_answer(input, colour_depth::eight);
  EXPECT_EQ(int(a.depth), int(colour_depth::direct));
  EXPECT_TRUE(a.complete);
  EXPECT_EQ(a.other_input, "a\x1b[Aч\x1bx");
}

}  // namespace
