// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input bytes to BIOS key codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/keys_decoder.h"
#include "pc/machine.h"

namespace {

using keys = std::vector<uint16_t>;

struct key_case {
  std::string input;
  keys expected;
  const char* what;
};

// Everything fed at once, then the escape delay allowed to pass.
keys decode_all(const std::string& input) {
  host::key_decoder d;
  keys out;
  d.feed(input, 0, out);
  d.expire(host::key_escape_delay_us, out);
  return out;
}

const key_case key_cases[] = {
    // Characters with their US scan codes.
    {"a", {0x1E61}, "a"},
    {"A", {0x1E41}, "A"},
    {"x", {0x2D78}, "x"},
    {"z", {0x2C7A}, "z"},
    {"0", {0x0B30}, "0"},
    {"1", {0x0231}, "1"},
    {"9", {0x0A39}, "9"},
    {" ", {0x3920}, "space"},
    {"!", {0x0221}, "!"},
    {"@", {0x0340}, "@"},
    {"-", {0x0C2D}, "-"},
    {"=", {0x0D3D}, "="},
    {"[", {0x1A5B}, "["},
    {"]", {0x1B5D}, "]"},
    {";", {0x273B}, ";"},
    {"'", {0x2827}, "'"},
    {"`", {0x2960}, "`"},
    {"\\", {0x2B5C}, "backslash"},
    {",", {0x332C}, ","},
    {".", {0x342E}, "."},
    {"/", {0x352F}, "/"},
    {"?", {0x353F}, "?"},
    {"~", {0x297E}, "~"},
    // Control keys.
    {"\r", {0x1C0D}, "Enter"},
    {"\n", {0x1C0A}, "LF: Ctrl-Enter"},
    {"\t", {0x0F09}, "Tab"},
    {"\x7f", {0x0E08}, "Backspace as DEL"},
    {"\x08", {0x0E08}, "Backspace as ^H"},
    {"\x01", {0x1E01}, "Ctrl-A"},
    {"\x03", {0x2E03}, "Ctrl-C"},
    {"\x1a", {0x2C1A}, "Ctrl-Z"},
    {"\x1c", {0x2B1C}, "Ctrl-backslash"},
    {"\x1d", {0x1B1D}, "Ctrl-]"},
    {"\x1e", {0x071E}, "Ctrl-^"},
    {"\x1f", {0x0C1F}, "Ctrl-_"},
    {std::string(1, '\0'), {0x0300}, "Ctrl-@"},
    {"\x1b", {0x011B}, "lone Esc after the delay"},
    {"\x1b\x1b", {0x011B, 0x011B}, "Esc twice"},
    // Function and editing keys: xterm, vt220, rxvt, linux console.
    {"\x1bOP", {0x3B00}, "F1 xterm"},
    {"\x1bOS", {0x3E00}, "F4 xterm"},
    {"\x1b[11~", {0x3B00}, "F1 vt220"},
    {"\x1b[14~", {0x3E00}, "F4 vt220"},
    {"\x1b[[A", {0x3B00}, "F1 linux console"},
    {"\x1b[[E", {0x3F00}, "F5 linux console"},
    {"\x1b[15~", {0x3F00}, "F5"},
    {"\x1b[17~", {0x4000}, "F6"},
    {"\x1b[18~", {0x4100}, "F7"},
    {"\x1b[19~", {0x4200}, "F8"},
    {"\x1b[20~", {0x4300}, "F9"},
    {"\x1b[21~", {0x4400}, "F10"},
    {"\x1b[23~", {0x8500}, "F11"},
    {"\x1b[24~", {0x8600}, "F12"},
    {"\x1b[5~", {0x4900}, "PgUp"},
    {"\x1b[6~", {0x5100}, "PgDn"},
    {"\x1b[A", {0x4800}, "Up"},
    {"\x1b[B", {0x5000}, "Down"},
    {"\x1b[D", {0x4B00}, "Left"},
    {"\x1b[C", {0x4D00}, "Right"},
    {"\x1bOA", {0x4800}, "Up, application mode"},
    {"\x1bOD", {0x4B00}, "Left, application mode"},
    {"\x1b[H", {0x4700}, "Home xterm"},
    {"\x1b[F", {0x4F00}, "End xterm"},
    {"\x1bOH", {0x4700}, "Home application mode"},
    {"\x1b[1~", {0x4700}, "Home linux console"},
    {"\x1b[4~", {0x4F00}, "End linux console"},
    {"\x1b[7~", {0x4700}, "Home rxvt"},
    {"\x1b[8~", {0x4F00}, "End rxvt"},
    {"\x1b[2~", {0x5200}, "Ins"},
    {"\x1b[3~", {0x5300}, "Del"},
    {"\x1b[Z", {0x0F00}, "Shift-Tab"},
    // Modifiers: xterm parameters, rxvt forms.
    {"\x1b[1;2P", {0x5400}, "Shift-F1"},
    {"\x1b[1;5P", {0x5E00}, "Ctrl-F1"},
    {"\x1b[1;3P", {0x6800}, "Alt-F1"},
    {"\x1bO5P", {0x5E00}, "Ctrl-F1, old xterm"},
    {"\x1b[21;3~", {0x7100}, "Alt-F10"},
    {"\x1b[15;2~", {0x5800}, "Shift-F5"},
    {"\x1b[1;3A", {0x9800}, "Alt-Up"},
    {"\x1b[1;5D", {0x7300}, "Ctrl-Left"},
    {"\x1b[1;5C", {0x7400}, "Ctrl-Right"},
    {"\x1b[1;2A", {0x4800}, "Shift-Up"},
    {"\x1b[5;5~", {0x8400}, "Ctrl-PgUp"},
    {"\x1b[6;3~", {0xA100}, "Alt-PgDn"},
    {"\x1b[3;5~", {0x9300}, "Ctrl-Del"},
    {"\x1b[1;5H", {0x7700}, "Ctrl-Home"},
    {"\x1b[a", {0x4800}, "Shift-Up rxvt"},
    {"\x1bOd", {0x7300}, "Ctrl-Left rxvt"},
    {"\x1b[5^", {0x8400}, "Ctrl-PgUp rxvt"},
    {"\x1b[11^", {0x5E00}, "Ctrl-F1 rxvt"},
    {"\x1b[25~", {0x5600}, "Shift-F3 rxvt"},
    {"\x1b\x1b[A", {0x9800}, "Alt-Up rxvt"},
    {"\x1b\x1b[5~", {0x9900}, "Alt-PgUp rxvt"},
    // Alt with characters: ESC prefix and meta bit.
    {"\x1bx", {0x2D00}, "Alt-X"},
    {"\x1bX", {0x2D00}, "Alt-Shift-X"},
    {"\x1b" "a", {0x1E00}, "Alt-A"},
    {"\x1b" "1", {0x7800}, "Alt-1"},
    {"\x1b" "0", {0x8100}, "Alt-0"},
    {"\x1b-", {0x8200}, "Alt--"},
    {"\x1b=", {0x8300}, "Alt-="},
    {"\x1b\r", {0x1C00}, "Alt-Enter"},
    {"\x1b\x7f", {0x0E00}, "Alt-Backspace"},
    {"\x1b\t", {0xA500}, "Alt-Tab"},
    {"\x1b[", {0x1A00}, "Alt-[ after the delay"},
    {"\x1bO", {0x1800}, "Alt-O after the delay"},
    {"\xf8", {0x2D00}, "Alt-X, meta bit"},
    {"\xe1", {0x1E00}, "Alt-A, meta bit (a UTF-8 lead byte that nothing follows)"},
    {"\xe1z", {0x1E00, 0x2C7A}, "meta Alt-A before a letter"},
    {"\xb1", {0x7800}, "Alt-1, meta bit"},
    {"ø", {0x2D00}, "Alt-X, meta bit as UTF-8 (xterm)"},
    {"á", {0x1E00}, "Alt-A, meta bit as UTF-8 (xterm)"},
    {"°", {0x00F8}, "a Latin-1 character that code page 866 has stays itself"},
    // xterm modifyOtherKeys.
    {"\x1b[27;5;13~", {0x1C0A}, "Ctrl-Enter, modifyOtherKeys"},
    {"\x1b[27;2;13~", {0x1C0D}, "Shift-Enter, modifyOtherKeys"},
    {"\x1b[27;5;9~", {0x9400}, "Ctrl-Tab, modifyOtherKeys"},
    {"\x1b[27;3;120~", {0x2D00}, "Alt-X, modifyOtherKeys"},
    {"\x1b[27;5;97~", {0x1E01}, "Ctrl-A, modifyOtherKeys"},
    // kitty keyboard protocol.
    {"\x1b[27u", {0x011B}, "Esc, kitty"},
    {"\x1b[13;5u", {0x1C0A}, "Ctrl-Enter, kitty"},
    {"\x1b[120;3u", {0x2D00}, "Alt-X, kitty"},
    {"\x1b[97;5u", {0x1E01}, "Ctrl-A, kitty"},
    {"\x1b[97;6u", {0x1E01}, "Ctrl-Shift-A, kitty"},
    {"\x1b[91;5u", {0x1A1B}, "Ctrl-[, kitty"},
    {"\x1b[127;3u", {0x0E00}, "Alt-Backspace, kitty"},
    {"\x1b[1095;3u", {0x2D00}, "Alt-ч, kitty"},
    {"\x1b[120:88;3u", {0x2D00}, "Alt-X with the shifted key, kitty"},
    {"\x1b[97;129u", {0x1E61}, "a with Num Lock, kitty"},
    // Cyrillic letters on the Russian layout, code page 866 bytes.
    {"й", {0x10A9}, "й on Q"},
    {"Й", {0x1089}, "Й on Q"},
    {"ф", {0x1EE4}, "ф on A"},
    {"ч", {0x2DE7}, "ч on X"},
    {"Ч", {0x2D97}, "Ч on X"},
    {"я", {0x2CEF}, "я on Z"},
    {"х", {0x1AE5}, "х on ["},
    {"ж", {0x27A6}, "ж on ;"},
    {"э", {0x28ED}, "э on '"},
    {"б", {0x33A1}, "б on ,"},
    {"ю", {0x34EE}, "ю on ."},
    {"ё", {0x29F1}, "ё on `"},
    {"Ё", {0x29F0}, "Ё on `"},
    {"р", {0x23E0}, "р on H"},
    {"\x1bч", {0x2D00}, "Alt-ч is Alt-X"},
    {"\x1bЧ", {0x2D00}, "Alt-Ч is Alt-X"},
    {"\x1bф", {0x1E00}, "Alt-ф is Alt-A"},
    {"№", {0x00FC}, "№: a code page character off the layout"},
    {"€", {}, "a character code page 866 lacks"},
    // What terminals send that are not keys.
    {"\x1b[?1;2c", {}, "device attributes report"},
    {"\x1b[?1u", {}, "kitty flags report"},
    {"\x1b[200~ab\x1b[201~", {0x1E61, 0x3062}, "bracketed paste marks dropped"},
    {"\x1b[I", {}, "focus report"},
    // xterm's answers to a termcap query (DCS 1 + r name=value ST, DCS 0 + r ST), come late.
    {"\x1bP1+r436F=323536\x1b\\a", {0x1E61}, "termcap answer, then a key"},
    {"\x1bP0+r\x1b\\", {}, "termcap answer for an unknown name"},
    {"\x1bP>|XTerm(379)\x1b\\", {}, "xterm's version"},
    {"\x1bPq", {0x1900, 0x1071}, "Alt-Shift-P, then q"},
    {"\x1bP1", {0x1900, 0x0231}, "Alt-Shift-P, then 1"},
    // Pasted text in order.
    {"Ok\rЧя1", {0x184F, 0x256B, 0x1C0D, 0x2D97, 0x2CEF, 0x0231}, "paste"},
    {"\x1b[Aq\x1b[B\x1bOPw", {0x4800, 0x1071, 0x5000, 0x3B00, 0x1177}, "keys mixed with text"},
};

TEST(terminal_keys, table_of_input_sequences) {
  for (const auto& c : key_cases) EXPECT_EQ(decode_all(c.input), c.expected) << c.what;
}

// The same cases arriving one byte per read, each read 1 ms after the last: the delay only
// matters for a run that nothing completes.
TEST(terminal_keys, sequences_split_across_reads) {
  for (const auto& c : key_cases) {
    host::key_decoder d;
    keys out;
    int64_t t = 0;
    for (char ch : c.input) d.feed(std::string(1, ch), t += 1000, out);
    d.expire(t + host::key_escape_delay_us, out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(terminal_keys, lone_escape_waits_for_the_delay) {
  host::key_decoder d;
  keys out;
  d.feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.deadline_us(), 1000 + host::key_escape_delay_us);
  d.expire(1000 + host::key_escape_delay_us - 1, out);
  EXPECT_TRUE(out.empty());
  d.expire(1000 + host::key_escape_delay_us, out);
  EXPECT_EQ(out, keys{0x011B});
  EXPECT_EQ(d.deadline_us(), pc::no_event);
}

TEST(terminal_keys, escape_then_letter_inside_and_after_the_delay) {
  {
    host::key_decoder d;
    keys out;
    d.feed("\x1b", 0, out);
    d.feed("x", host::key_escape_delay_us - 1000, out);
    EXPECT_EQ(out, keys{0x2D00}) << "within the delay: Alt-X";
  }
  {
    host::key_decoder d;
    keys out;
    d.feed("\x1b", 0, out);
    d.feed("x", host::key_escape_delay_us + 1000, out);
    EXPECT_EQ(out, (keys{0x011B, 0x2D78})) << "after the delay: Esc, then x";
  }
}

TEST(terminal_keys, held_bytes_restart_the_delay_when_a_key_came_before_them) {
  host::key_decoder d;
  keys out;
  d.feed("a\x1b", 0, out);
  EXPECT_EQ(out, keys{0x1E61});
  d.feed("[A\x1b", 20000, out);
  EXPECT_EQ(out, (keys{0x1E61, 0x4800}));
  EXPECT_EQ(d.deadline_us(), 20000 + host::key_escape_delay_us);
  d.feed("[B", 30000, out);
  EXPECT_EQ(out, (keys{0x1E61, 0x4800, 0x5000}));
  EXPECT_FALSE(d.holding());
}

TEST(terminal_keys, broken_sequence_does_not_swallow_what_follows) {
  EXPECT_EQ(decode_all("\x1b[1\r"), keys{0x1C0D});
  EXPECT_EQ(decode_all("\x1b[12;"), keys{});
}

TEST(terminal_keys, code_of_a_typed_character) {
  struct char_case {
    char32_t ch;
    uint16_t code;
  };
  const char_case cases[] = {
      {U'a', 0x1E61}, {U'\r', 0x1C0D}, {U'\x1b', 0x011B}, {U'Ч', 0x2D97}, {U'░', 0x00B0}, {U'€', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(host::key_code_of_char(c.ch), c.code) << uint32_t(c.ch);
}

}  // namespace
