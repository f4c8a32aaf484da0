// SPDX-License-Identifier: GPL-2.0-or-later
// The data of the key decoder: what terminals send, and the BIOS key codes it stands for.
//
// BIOS key codes are scan code << 8 | ASCII code, as INT 16h gives them on a PC with a US
// keyboard; Cyrillic letters take the scan code of the key that carries them on the standard
// Russian (ЙЦУКЕН) layout.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace host::keys {

// Keys that are not characters.
enum class special : uint8_t {
  up, down, right, left, home, end, ins, del, pgup, pgdn,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  enter, tab, backspace, esc,
};

// Modifier bits as xterm and kitty number them (their parameter is 1 + these bits).
constexpr unsigned mod_shift = 1;
constexpr unsigned mod_alt = 2;
constexpr unsigned mod_ctrl = 4;
constexpr unsigned mod_known = mod_shift | mod_alt | mod_ctrl;

struct special_codes {
  uint16_t plain, shift, ctrl, alt;
};

// Indexed by special. Alt wins over Ctrl, Ctrl over Shift, as the BIOS reports them.
inline constexpr special_codes special_table[] = {
    {0x4800, 0x4800, 0x8D00, 0x9800},  // up
    {0x5000, 0x5000, 0x9100, 0xA000},  // down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // left
    {0x4700, 0x4700, 0x7700, 0x9700},  // home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // end
    {0x5200, 0x5200, 0x9200, 0xA200},  // ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // del
    {0x4900, 0x4900, 0x8400, 0x9900},  // pgup
    {0x5100, 0x5100, 0x7600, 0xA100},  // pgdn
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // f1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // f2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // f3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // f4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // f5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // f6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // f7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // f8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // f9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // f10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // f11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // f12
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // enter
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // tab (Shift-Tab is the back tab)
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // esc
};

// Escape sequences in their unmodified form. A modified form (CSI 1;5A, CSI 5;3~, CSI 2^,
// SS3 5P) is first reduced to the unmodified one, then looked up here.
struct escape_entry {
  std::string_view seq;
  special key;
  unsigned mods;
};

inline constexpr escape_entry escape_table[] = {
    {"\x1b[A", special::up, 0},             // cursor keys, normal mode
    {"\x1b[B", special::down, 0},
    {"\x1b[C", special::right, 0},
    {"\x1b[D", special::left, 0},
    {"\x1b[H", special::home, 0},           // xterm
    {"\x1b[F", special::end, 0},
    {"\x1bOA", special::up, 0},             // cursor keys, application mode
    {"\x1bOB", special::down, 0},
    {"\x1bOC", special::right, 0},
    {"\x1bOD", special::left, 0},
    {"\x1bOH", special::home, 0},
    {"\x1bOF", special::end, 0},
    {"\x1b[a", special::up, mod_shift},     // rxvt shifted arrows
    {"\x1b[b", special::down, mod_shift},
    {"\x1b[c", special::right, mod_shift},
    {"\x1b[d", special::left, mod_shift},
    {"\x1bOa", special::up, mod_ctrl},      // rxvt arrows with Ctrl
    {"\x1bOb", special::down, mod_ctrl},
    {"\x1bOc", special::right, mod_ctrl},
    {"\x1bOd", special::left, mod_ctrl},
    {"\x1b[1~", special::home, 0},          // vt220 editing keys, linux console
    {"\x1b[2~", special::ins, 0},
    {"\x1b[3~", special::del, 0},
    {"\x1b[4~", special::end, 0},
    {"\x1b[5~", special::pgup, 0},
    {"\x1b[6~", special::pgdn, 0},
    {"\x1b[7~", special::home, 0},          // rxvt
    {"\x1b[8~", special::end, 0},
    {"\x1bOP", special::f1, 0},             // xterm F1-F4
    {"\x1bOQ", special::f2, 0},
    {"\x1bOR", special::f3, 0},
    {"\x1bOS", special::f4, 0},
    {"\x1b[P", special::f1, 0},             // xterm F1-F4 with modifiers (CSI 1;5P)
    {"\x1b[Q", special::f2, 0},
    {"\x1b[R", special::f3, 0},
    {"\x1b[S", special::f4, 0},
    {"\x1b[11~", special::f1, 0},           // vt220, rxvt
    {"\x1b[12~", special::f2, 0},
    {"\x1b[13~", special::f3, 0},
    {"\x1b[14~", special::f4, 0},
    {"\x1b[[A", special::f1, 0},            // linux console
    {"\x1b[[B", special::f2, 0},
    {"\x1b[[C", special::f3, 0},
    {"\x1b[[D", special::f4, 0},
    {"\x1b[[E", special::f5, 0},
    {"\x1b[15~", special::f5, 0},
    {"\x1b[17~", special::f6, 0},
    {"\x1b[18~", special::f7, 0},
    {"\x1b[19~", special::f8, 0},
    {"\x1b[20~", special::f9, 0},
    {"\x1b[21~", special::f10, 0},
    {"\x1b[23~", special::f11, 0},
    {"\x1b[24~", special::f12, 0},
    {"\x1b[25~", special::f3, mod_shift},   // rxvt Shift-F3..F10 (its Shift-F1/F2 are F11/F12)
    {"\x1b[26~", special::f4, mod_shift},
    {"\x1b[28~", special::f5, mod_shift},
    {"\x1b[29~", special::f6, mod_shift},
    {"\x1b[31~", special::f7, mod_shift},
    {"\x1b[32~", special::f8, mod_shift},
    {"\x1b[33~", special::f9, mod_shift},
    {"\x1b[34~", special::f10, mod_shift},
    {"\x1b[Z", special::tab, mod_shift},    // back tab
    {"\x1bOM", special::enter, 0},          // keypad Enter, application mode
};

// Scan codes of the printable ASCII characters on a US keyboard, indexed by character - 0x20.
inline constexpr std::array<uint8_t, 95> ascii_scan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// Ctrl with a key that is not a letter, by scan code; other such keys give their plain code.
struct ctrl_entry {
  uint8_t scan;
  uint16_t code;
};
inline constexpr ctrl_entry ctrl_table[] = {
    {0x03, 0x0300},  // Ctrl-2 (Ctrl-@): NUL
    {0x07, 0x071E},  // Ctrl-6 (Ctrl-^)
    {0x0C, 0x0C1F},  // Ctrl-- (Ctrl-_)
    {0x1A, 0x1A1B},  // Ctrl-[
    {0x1B, 0x1B1D},  // Ctrl-]
    {0x2B, 0x2B1C},  // Ctrl-backslash
    {0x39, 0x3920},  // Ctrl-Space
};

// The standard Russian layout: each lower-case letter and the US key that carries it.
struct layout_entry {
  char32_t letter;
  char key;
};
inline constexpr layout_entry russian_layout[] = {
    {U'й', 'q'}, {U'ц', 'w'}, {U'у', 'e'}, {U'к', 'r'}, {U'е', 't'}, {U'н', 'y'},
    {U'г', 'u'}, {U'ш', 'i'}, {U'щ', 'o'}, {U'з', 'p'}, {U'х', '['}, {U'ъ', ']'},
    {U'ф', 'a'}, {U'ы', 's'}, {U'в', 'd'}, {U'а', 'f'}, {U'п', 'g'}, {U'р', 'h'},
    {U'о', 'j'}, {U'л', 'k'}, {U'д', 'l'}, {U'ж', ';'}, {U'э', '\''},
    {U'я', 'z'}, {U'ч', 'x'}, {U'с', 'c'}, {U'м', 'v'}, {U'и', 'b'}, {U'т', 'n'},
    {U'ь', 'm'}, {U'б', ','}, {U'ю', '.'}, {U'ё', '`'},
};

// kitty's codes for keys that are not text (CSI code;mod u); modifyOtherKeys uses the same
// ASCII codes (CSI 27;mod;code~).
struct functional_entry {
  uint32_t code;
  special key;
};
inline constexpr functional_entry functional_table[] = {
    {8, special::backspace},
    {9, special::tab},
    {13, special::enter},
    {27, special::esc},
    {127, special::backspace},
};

// One key as the decoder sees it, before it becomes a BIOS code.
struct key_event {
  enum kind_t : uint8_t { none, special_key, text };
  kind_t kind = none;
  special key = special::esc;
  char32_t ch = 0;
  unsigned mods = 0;
};
constexpr key_event special_event(special k, unsigned mods = 0) { return {key_event::special_key, k, 0, mods}; }
constexpr key_event text_event(char32_t ch, unsigned mods = 0) { return {key_event::text, special::esc, ch, mods}; }

// The control characters 0x00-0x1F as keys (ESC, 0x1B, starts a sequence and is not used here).
inline constexpr key_event control_table[32] = {
    text_event('2', mod_ctrl),                 // 00 Ctrl-@, Ctrl-Space
    text_event('a', mod_ctrl),                 // 01
    text_event('b', mod_ctrl),                 // 02
    text_event('c', mod_ctrl),                 // 03
    text_event('d', mod_ctrl),                 // 04
    text_event('e', mod_ctrl),                 // 05
    text_event('f', mod_ctrl),                 // 06
    text_event('g', mod_ctrl),                 // 07
    special_event(special::backspace),         // 08 Backspace on terminals that send ^H
    special_event(special::tab),               // 09
    special_event(special::enter, mod_ctrl),   // 0A Ctrl-Enter where the terminal sends LF for it
    text_event('k', mod_ctrl),                 // 0B
    text_event('l', mod_ctrl),                 // 0C
    special_event(special::enter),             // 0D
    text_event('n', mod_ctrl),                 // 0E
    text_event('o', mod_ctrl),                 // 0F
    text_event('p', mod_ctrl),                 // 10
    text_event('q', mod_ctrl),                 // 11
    text_event('r', mod_ctrl),                 // 12
    text_event('s', mod_ctrl),                 // 13
    text_event('t', mod_ctrl),                 // 14
    text_event('u', mod_ctrl),                 // 15
    text_event('v', mod_ctrl),                 // 16
    text_event('w', mod_ctrl),                 // 17
    text_event('x', mod_ctrl),                 // 18
    text_event('y', mod_ctrl),                 // 19
    text_event('z', mod_ctrl),                 // 1A
    special_event(special::esc),               // 1B
    text_event('\\', mod_ctrl),                // 1C
    text_event(']', mod_ctrl),                 // 1D
    text_event('6', mod_ctrl),                 // 1E Ctrl-^
    text_event('-', mod_ctrl),                 // 1F Ctrl-_
};
// DEL is the Backspace key of most terminals.
inline constexpr key_event delete_event = special_event(special::backspace);

}  // namespace host::keys
